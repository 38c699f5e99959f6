#!/usr/bin/env bash
# Installs what is needed, builds, and starts the program.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/install-deps.sh"
"$top/scripts/build.sh"
build=${BUILD_DIR:-$top/build}
if [ -x "$build/veldranescan" ]; then
  exec "$build/veldranescan"
fi
# Until the window exists the command-line companion stands in.
exec "$build/veldranescan-cli" --help
