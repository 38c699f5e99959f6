#!/usr/bin/env bash
# Installs every Debian 12 package the program, its tests and benchmarks need.
set -euo pipefail
packages=(
  build-essential cmake pkg-config
  libwxgtk3.2-dev libwxgtk-webview3.2-dev libwebkit2gtk-4.0-dev
  libicu-dev libjpeg-dev libcli11-dev zlib1g-dev libsqlite3-dev
  libpsl-dev publicsuffix libc-ares-dev dnsmasq-base
  libxlsxwriter-dev libreoffice-calc-nogui
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth xdotool x11-utils imagemagick
  time ripgrep python3-distributed
  e2fsprogs
  fonts-noto-cjk
  clang libclang-rt-14-dev clang-format
  dpkg-dev
  help2man
  librsvg2-bin
  lintian
  appstream
  desktop-file-utils
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
