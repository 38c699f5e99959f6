# Sourced by the tests that run the real program: a display of their own (Xvfb), portable
# copies of the program in a temporary folder (each copy's data folder is its own folder),
# and a few ways to find and press its windows. BUILD_DIR must be set.
set -euo pipefail

work=$(mktemp -d)
xvfb_pid=""
started=()
cleanup() {
  # The shell's notes on the processes it kills here say nothing the test needs.
  exec 2>/dev/null
  for p in "${started[@]}"; do kill -KILL "$p" 2>/dev/null || true; done
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  kill -0 "$xvfb_pid" 2>/dev/null || echo "(the test's own display, $DISPLAY, is gone: something ended its Xvfb)" >&2
  exit 1
}

# Whether Xvfb $1 listens on the abstract socket of display $2, the one clients try first. A
# server in another mount namespace (its own /tmp, so its own lock files) can hold that name:
# our clients would then reach it instead of ours.
owns_display() {
  local inode
  for inode in $(awk -v name="@/tmp/.X11-unix/X$2" '$8 == name { print $7 }' /proc/net/unix); do
    ls -l "/proc/$1/fd" 2>/dev/null | grep -q "socket:\[$inode\]" && return 0
  done
  return 1
}

start_display() {
  # A server that does not own its display's name is kept running while the next one starts,
  # so that the next takes another number; those are ended once one is found.
  local spare=()
  for _ in 1 2 3 4; do
    rm -f "$work/display"
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
    xvfb_pid=$!
    for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
    export DISPLAY=:$(cat "$work/display")
    owns_display "$xvfb_pid" "${DISPLAY#:}" && break
    spare+=("$xvfb_pid")
  done
  for p in "${spare[@]}"; do kill "$p" 2>/dev/null || true; done
  mkdir -m 700 "$work/runtime"
}

# A copy of the program in $work/NAME; prints that folder.
portable_copy() {
  local dir=$work/$1
  mkdir -p "$dir"
  cp "$BUILD_DIR/veldranescan" "$dir/"
  cp -r "$BUILD_DIR/resources" "$dir/"
  # The catalogues, for a copy started under another language.
  [ -d "$BUILD_DIR/locale" ] && cp -r "$BUILD_DIR/locale" "$dir/"
  # Marked portable: its data folder is its own folder, not one under the home folder.
  : >"$dir/portable"
  echo "$dir"
}

# Starts the copy in folder $1 in the background; its pid in $program_pid, output in $1/log.
start_program() {
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_STATE_HOME="$work/state" XDG_RUNTIME_DIR="$work/runtime" \
    DISPLAY="$DISPLAY" LANG=C.UTF-8 "$1/veldranescan" >"$1/log" 2>&1 &
  program_pid=$!
  started+=("$program_pid")
}

# The ids of the top-level windows whose title matches the extended regular expression $1
# (whole title), topmost first.
windows_named() {
  xwininfo -root -children | sed -n -E "s/^ *(0x[0-9a-f]+) \"($1)\": .*/\\1/p"
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q "Map State: IsViewable"; }

# Waits (up to $2 seconds, default 30) for a shown window titled $1; its id in $window.
wait_window() {
  local deadline=$((SECONDS + ${2:-30}))
  while [ $SECONDS -lt $deadline ]; do
    for id in $(windows_named "$1"); do
      if viewable "$id"; then window=$id; return 0; fi
    done
    sleep 0.2
  done
  return 1
}

main_title='『岚雀电邮搜索』 V2\.2  —主页: .*'

# Presses toolbar button $2 (0 = the first) of the main window $1.
press_tool() { xdotool mousemove --window "$1" $((2 + 56 * $2 + 27)) 13 click 1; }

# Waits up to $2 seconds for process $1 to end; its exit status in $status.
wait_exit() {
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
  kill -0 "$1" 2>/dev/null && return 1
  status=0
  wait "$1" || status=$?
}
