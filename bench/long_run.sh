#!/usr/bin/env bash
# The long search run: the real window and browser under Xvfb search over at least
# 1000 result pages of the loopback fake engine at a one-second interval, with pages that
# never complete, pages without a body, error pages, empty and plain-text pages, dropped
# connections, endless scripts, script dialogs, downloads, 50 MB pages and block pages
# (on which the test shows another page in the view, as a user would). It checks that the run finishes, that no step stalls, that the
# memory of the process tree (WebKit's processes included) stays bounded and that every
# address on the pages reaches the list, and writes the figures and memory samples.
#   bench/long_run.sh [pages] [report-file]
# 1000 pages take about 18 minutes. The test command runs the same test over 30 pages.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build}
pages=${1:-1000}
report=${2:-$build/long-run-report.txt}
cmake -S "$top" -B "$build" >/dev/null
cmake --build "$build" -j"$(nproc)" --target ui_tests
VELDRANE_LONG_RUN_PAGES=$pages VELDRANE_LONG_RUN_REPORT=$report \
  xvfb-run -a -s "-screen 0 1280x1024x24" "$build/ui_tests" --gtest_filter='SearchRunLongRun.*'
echo "figures and memory samples: $report"
