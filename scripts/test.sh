#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test. Window and browser tests
# need a display, so the whole run goes under Xvfb unless one is already there.
# Warnings are errors here. The core and the companion are built and tested a second time
# with AddressSanitizer and UBSan in build-asan/ (or $ASAN_BUILD_DIR).
# VELDRANE_SYSTEM_INSTALL_TEST=ON (set by .ci/run) adds the test that installs the .deb into
# this machine with apt-get and purges it again: only for a throw-away machine, as root.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/check-format.sh"
"$top/scripts/build.sh" -DVELDRANE_WERROR=ON -DVELDRANE_SYSTEM_INSTALL_TEST="${VELDRANE_SYSTEM_INSTALL_TEST:-OFF}"
build=${BUILD_DIR:-$top/build}
cd "$build"
if [ -n "${DISPLAY:-}" ] && [ -z "${CI:-}" ]; then
  ctest --output-on-failure --timeout 600
else
  xvfb-run -a -s "-screen 0 1280x1024x24" ctest --output-on-failure --timeout 600
fi
asan=${ASAN_BUILD_DIR:-$top/build-asan}
BUILD_DIR=$asan "$top/scripts/build.sh" -DVELDRANE_SANITIZE=ON -DVELDRANE_GUI=OFF -DVELDRANE_BENCH=OFF \
  -DVELDRANE_WERROR=ON
(cd "$asan" && ctest --output-on-failure --timeout 600)
# Each fuzz target for a short fixed time (clang and libFuzzer, built in build-fuzz/).
"$top/fuzz/run.sh" 10
