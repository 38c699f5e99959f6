#!/usr/bin/env bash
# Builds the .deb once for the package tests, into an empty folder.
#   tests/install/make_package.sh BUILD_DIR OUT_DIR
set -euo pipefail
build=$1
out=$2
rm -rf "$out"
(cd "$build" && cpack -G DEB -B "$out" >"$build/test-package.log" 2>&1) || { cat "$build/test-package.log" >&2; exit 1; }
ls "$out"/veldranescan_*.deb
