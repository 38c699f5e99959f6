#!/usr/bin/env bash
# Takes docs/result-list-menu.png: the result list's menu over a few addresses, under Xvfb
# with `import -window root`, the window cropped out. The addresses are a kept run the
# program offers back at start. Needs a build (BUILD_DIR, default build/), xdotool,
# python3 and ImageMagick.
top=$(cd "$(dirname "$0")/.." && pwd)
export BUILD_DIR=${BUILD_DIR:-$top/build}
# shellcheck source=../tests/program/session.sh
source "$top/tests/program/session.sh"

start_display
dir=$(portable_copy shot)
touch "$dir/portable"

# A first start makes the journal; the exit question is answered 是 with Y.
start_program "$dir"
wait_window "$main_title" || fail "the main window did not open"
press_tool "$window" 8
sleep 1
xdotool key y
wait_exit "$program_pid" 20 || fail "the program did not end"

python3 - "$dir/veldranescan.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.executescript("""
INSERT INTO runs (id, started_at, ended_at, engine, start_line, keyword_lines, pages, addresses, ending)
  VALUES (1, 1765950000, 1765950600, 'Google', 0, 14, 1, 5, 1);
INSERT INTO pages (id, run_id, engine, keyword_line, keyword, url, page_value, found_at)
  VALUES (1, 1, 'Google', 1, '广州 旅行社 mail:', 'https://www.google.com/search?q=1', '1', 1765950300);
INSERT INTO addresses (page_id, seq, address) VALUES
  (1, 0, 'zhang@163.com'), (1, 1, 'info@gz-travel.com.cn'), (1, 2, 'li@qq.com'),
  (1, 3, 'booking@gdtour.cn'), (1, 4, 'service@example.com.cn');
""")
db.commit()
PY

# The second start offers the run back: Y puts the addresses in the list.
start_program "$dir"
wait_window "$main_title" || fail "the main window did not open again"
main=$window
sleep 2
xdotool key y
sleep 1
# The list's second row: the list lies below the toolbar (30) and the parameter row (28).
xdotool mousemove --window "$main" 80 118 click 1
sleep 0.5
xdotool click 3
sleep 1

import -window root "$work/root.png"
eval "$(xdotool getwindowgeometry --shell "$main")"
convert "$work/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$top/docs/result-list-menu.png"
xdotool key Escape
echo "$top/docs/result-list-menu.png"
