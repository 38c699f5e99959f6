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
  at-spi2-core dbus-daemon python3-gi gir1.2-atspi-2.0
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
  locales gettext
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
if [ ${#missing[@]} -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The window tests show the program under these locales.
wanted_locales=(zh_CN.UTF-8 en_US.UTF-8)
generate=0
for l in "${wanted_locales[@]}"; do
  locale -a | grep -qix "${l%.UTF-8}.utf8" && continue
  $SUDO sed -i "s/^# *${l} UTF-8/${l} UTF-8/" /etc/locale.gen
  generate=1
done
if [ $generate -eq 1 ]; then $SUDO locale-gen >/dev/null; fi
