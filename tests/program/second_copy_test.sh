#!/usr/bin/env bash
# One copy per data folder: a second start brings the first copy's window to the front and
# ends with status 0, and a first copy killed outright leaves nothing that stops the next start.
#   tests/program/second_copy_test.sh BUILD_DIR
BUILD_DIR=$1
source "$(dirname "$0")/session.sh"
start_display

dir=$(portable_copy copy)
start_program "$dir"
first=$program_pid
wait_window "$main_title" || fail "no main window; $(cat "$dir/log")"
main=$window

# Another window covers the first copy's.
eval "$(xdotool getwindowgeometry --shell "$main")"
xmessage -geometry 575x436+$X+$Y -name cover cover 2>/dev/null &
started+=($!)
wait_window cover || fail "no covering window"
cover=$window
[ "$(windows_named "cover|$main_title" | head -1)" = "$cover" ] || fail "the cover is not on top"

start_program "$dir"
second=$program_pid
wait_exit "$second" 60 || fail "the second copy is still running"
[ "$status" -eq 0 ] || fail "the second copy ended with status $status; $(cat "$dir/log")"
# The second copy asked before it ended; the first may take a moment to act.
for _ in $(seq 50); do
  [ "$(windows_named "cover|$main_title" | head -1)" = "$main" ] && break
  sleep 0.1
done
[ "$(windows_named "cover|$main_title" | head -1)" = "$main" ] || fail "the first copy's window was not brought to the front"
shown=0
for id in $(windows_named "$main_title"); do viewable "$id" && shown=$((shown + 1)); done
[ "$shown" -eq 1 ] || fail "$shown main windows"
kill -0 "$first" || fail "the first copy ended"

# Killed outright, the first copy holds nothing: the next start opens its window.
kill -KILL "$first"
wait "$first" 2>/dev/null || true
for _ in $(seq 50); do [ -z "$(windows_named "$main_title")" ] && break; sleep 0.1; done
start_program "$dir"
third=$program_pid
wait_window "$main_title" 60 || fail "no window after the first copy was killed; $(cat "$dir/log")"
kill -0 "$third" || fail "the start after the kill ended"
kill -TERM "$third"
wait_exit "$third" 30 || fail "still running after SIGTERM"
[ "$status" -eq 0 ] || fail "exit status $status after SIGTERM"
echo "ok: a second copy brings the first to the front; a killed copy leaves no lock behind"
