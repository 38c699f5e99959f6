#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Window and browser tests
# need a display, so the whole run goes under Xvfb unless one is already there.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/check-format.sh"
"$top/scripts/build.sh"
build=${BUILD_DIR:-$top/build}
cd "$build"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  ctest --output-on-failure --timeout 600
else
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600
fi
# Each fuzz target for a short fixed time (clang and libFuzzer, built in build-fuzz/).
"$top/fuzz/run.sh" 10
