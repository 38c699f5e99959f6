#!/usr/bin/env bash
# The main window read the way a screen reader reads it: the program on a display and a
# session bus of its own, the accessibility bus started by that bus on demand (as on a
# desktop), and the controls' names and roles read back over AT-SPI from another process.
#   tests/program/screen_reader_names_test.sh BUILD_DIR
BUILD_DIR=$1
source "$(dirname "$0")/session.sh"
start_display
dir=$(portable_copy names)
mkdir -p "$work/home"
# Only what the program and the reader need: no bus, accessibility bus or toolkit setting of
# the caller's desktop reaches them.
env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
  DISPLAY="$DISPLAY" LANG=C.UTF-8 \
  dbus-run-session -- /usr/bin/python3 "$(dirname "$0")/screen_reader_names.py" "$dir/veldranescan" ||
  fail "the names a screen reader reads (the program's output: $(cat "$dir/log"))"
