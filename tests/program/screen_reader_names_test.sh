#!/usr/bin/env bash
# The main window read the way a screen reader reads it: the program on a display and a
# session bus of its own, the accessibility bus started by that bus on demand (as on a
# desktop), and the controls' names and roles read back over AT-SPI from another process.
#   tests/program/screen_reader_names_test.sh BUILD_DIR
BUILD_DIR=$1
source "$(dirname "$0")/session.sh"
start_display
mkdir -p "$work/home"
# locale | the catalogue the names are translated through (none: the program's own texts)
cases=(
  "C.UTF-8|"
  "en_US.UTF-8|$(dirname "$0")/../../po/en.po"
)
for entry in "${cases[@]}"; do
  lang=${entry%%|*}
  catalogue=${entry#*|}
  dir=$(portable_copy "names-$lang")
  echo "under $lang:"
  # Only what the program and the reader need: no bus, accessibility bus or toolkit setting of
  # the caller's desktop reaches them.
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    DISPLAY="$DISPLAY" LANG="$lang" \
    dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/screen_reader_names.py" "$dir/veldranescan" ${catalogue:+"$catalogue"} ||
    fail "the names a screen reader reads under $lang (the program's output: $(cat "$dir/log"))"
done
