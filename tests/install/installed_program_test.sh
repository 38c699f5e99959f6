#!/usr/bin/env bash
# Where a copy of the program keeps its files, and the window class it shows the desktop. Installed into a temporary prefix that the
# test's own user may write (root on CI), it keeps them in the configuration folder and
# writes nothing into the prefix. Marked portable, the same copy keeps them beside itself
# and uses the keyword list already there. The build folder is marked, so a copy run from
# there finds the files its user keeps beside it.
# Each start: under its own Xvfb, HOME and XDG_CONFIG_HOME in a temporary folder, ended
# with SIGTERM (which closes the window as an exit does). The installed companion then
# reads the program's journal there.
#   tests/install/installed_program_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -f "$build/portable" ] || fail "the build folder is not marked portable"

prefix=$work/prefix
home=$work/home
config=$home/config
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir -p "$home"
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")

# Starts the installed program, waits for its window, ends it with SIGTERM.
run_once() {
  env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" DISPLAY="$display" \
    "$prefix/bin/veldranescan" >"$work/program.log" 2>&1 &
  program_pid=$!
  local window
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --pid "$program_pid" | head -1) ||
    fail "no main window; program output: $(cat "$work/program.log")"
  # The class the desktop entry tells the desktop to look for.
  local wm_class
  wm_class=$(sed -n 's/^StartupWMClass=//p' "$prefix/share/applications/veldranescan.desktop")
  grep -qF ", \"$wm_class\"" <<<"$(DISPLAY=$display xprop -id "$window" WM_CLASS)" ||
    fail "window class $(DISPLAY=$display xprop -id "$window" WM_CLASS), the desktop entry says $wm_class"
  kill -TERM "$program_pid"
  for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on SIGTERM"
  local status=0
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status; program output: $(cat "$work/program.log")"
}

# Installed: the configuration folder, even though this user may write the prefix.
before=$(snapshot)
run_once
[ -s "$config/veldranescan/veldranebody.ini" ] || fail "the keyword list was not kept in $config/veldranescan"
[ -s "$config/veldranescan/veldranescan.db" ] || fail "no run journal in $config/veldranescan"
# The installed companion finds the program's journal by the program's own rule: bin/veldranescan
# leads to lib/veldranescan/, which may not be written, so the configuration folder.
runs=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" "${run_as[@]}" \
  "$prefix/bin/veldranescan-cli" history --runs 2>&1) || fail "history --runs failed: $runs"
[ "$(head -1 <<<"$runs" | cut -f1)" = run ] || fail "history --runs printed: $runs"
[ "$(snapshot)" = "$before" ] || fail "the prefix changed: $(diff <(echo "$before") <(snapshot))"
echo "installed: files in $config/veldranescan: $(ls "$config/veldranescan" | tr '\n' ' ')"

# Marked portable: beside the program, with the keyword list found there.
rm -rf "$config"
beside=$prefix/lib/veldranescan
touch "$beside/portable"
printf 'kept beside the program\r\n' >"$beside/veldranebody.ini"
run_once
[ "$(cat "$beside/veldranebody.ini")" = $'kept beside the program\r' ] ||
  fail "the keyword list beside the program was not the one used: $(od -c "$beside/veldranebody.ini" | head -3)"
[ ! -e "$config" ] || fail "a portable copy made $config"
echo "portable: files beside the program"
