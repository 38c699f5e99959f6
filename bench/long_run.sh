#!/usr/bin/env bash
# The long search run: the real window and browser under Xvfb search over at least
# 1000 result pages of the loopback fake engine at a one-second interval, with every
# kind of page that tried to take a run over (tests/ui/search_run_long_test.cpp lists
# them: pages that never complete or have no body, errors, endless scripts, dialogs,
# downloads, huge pages with and without a length, printing, logins, pages sending the view
# elsewhere, storage floods, memory hogs, pages spinning when left, block pages, a mention
# of one, the verification host's page and a page clearing itself; on a block page the
# test shows another page in the view, as a user would). It checks that the run finishes,
# that no step stalls, that the memory of the process tree (WebKit's processes included) stays bounded and that every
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
