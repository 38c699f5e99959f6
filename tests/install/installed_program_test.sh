#!/usr/bin/env bash
# The installed program in a read-only prefix keeps its files in the user's configuration
# folder: install into a temporary prefix, take away write access, start the program under
# its own Xvfb with HOME and XDG_CONFIG_HOME in a temporary folder, end it with SIGTERM
# (which closes the window as an exit does) and compare the prefix before and after. The
# installed companion then reads the program's journal there.
#   tests/install/installed_program_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
xvfb_pid=""
program_pid=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  chmod -R u+w "$work" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

prefix=$work/prefix
home=$work/home
config=$home/config
cmake --install "$build" --prefix "$prefix" >/dev/null
chmod -R a-w "$prefix"
mkdir -p "$home"
chmod 755 "$work"
run_as=()
if [ "$(id -u)" -eq 0 ]; then
  # Root may write anywhere, read-only or not: the program runs as an ordinary user.
  chown -R nobody:nogroup "$home"
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
fi
snapshot() { (cd "$prefix" && find . -printf '%p %s %T@ %m\n' | LC_ALL=C sort); }
before=$(snapshot)

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")

env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" DISPLAY="$display" \
  "${run_as[@]}" "$prefix/bin/veldranescan" >"$work/program.log" 2>&1 &
program_pid=$!
DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --classname veldranescan >/dev/null ||
  fail "no main window; program output: $(cat "$work/program.log")"
kill -TERM "$program_pid"
status=0
for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on SIGTERM"
wait "$program_pid" || status=$?
program_pid=""
[ "$status" -eq 0 ] || fail "exit status $status; program output: $(cat "$work/program.log")"

[ -d "$config/veldranescan" ] || fail "no folder $config/veldranescan"
[ -s "$config/veldranescan/veldranebody.ini" ] || fail "the keyword list was not kept in $config/veldranescan"
[ -s "$config/veldranescan/veldranescan.db" ] || fail "no run journal in $config/veldranescan"
# The installed companion finds the program's journal by the program's own rule: bin/veldranescan
# leads to lib/veldranescan/, which may not be written, so the configuration folder.
runs=$(env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$config" "${run_as[@]}" \
  "$prefix/bin/veldranescan-cli" history --runs 2>&1) || fail "history --runs failed: $runs"
[ "$(head -1 <<<"$runs" | cut -f1)" = run ] || fail "history --runs printed: $runs"
[ "$(snapshot)" = "$before" ] || fail "the prefix changed: $(diff <(echo "$before") <(snapshot))"
echo "installed program keeps its files in $config/veldranescan: $(ls "$config/veldranescan" | tr '\n' ' ')"
