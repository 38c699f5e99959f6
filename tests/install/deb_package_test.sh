#!/usr/bin/env bash
# The .deb that CPack builds: unpacked with dpkg-deb -x into a temporary root, it holds
# the program with its resources, the link in /usr/bin, the desktop entry and the icons,
# and it declares the runtime libraries it links.
#   tests/install/deb_package_test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || fail "cpack: $(cat "$work/cpack.log")"
debs=("$work"/out/veldranescan_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $work/out"
deb=${debs[0]}
root=$work/root
dpkg-deb -x "$deb" "$root"

for f in usr/lib/veldranescan/veldranescan usr/bin/veldranescan-cli; do
  [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in about-banner.jpg about-icon.jpg veldranescan-16.png veldranescan-32.png; do
  [ -f "$root/usr/lib/veldranescan/resources/$f" ] || fail "resource $f missing"
done
[ "$(readlink "$root/usr/bin/veldranescan")" = ../lib/veldranescan/veldranescan ] || fail "usr/bin/veldranescan is no link to the program"
[ -x "$root/usr/bin/veldranescan" ] || fail "usr/bin/veldranescan does not lead to the program"
for size in 16 32; do
  [ -f "$root/usr/share/icons/hicolor/${size}x${size}/apps/veldranescan.png" ] || fail "no ${size}x${size} icon"
done
entry=$root/usr/share/applications/veldranescan.desktop
grep -qx 'Name=岚雀电邮搜索' "$entry" || fail "desktop entry without its name"
grep -qx 'Exec=veldranescan' "$entry" || fail "desktop entry does not start the program"
grep -qx 'Icon=veldranescan' "$entry" || fail "desktop entry without the icon"
grep -qx 'Categories=Network;' "$entry" || fail "desktop entry not in Network"

depends=$(dpkg-deb -f "$deb" Depends)
for package in libwxbase3.2-1 libwxgtk3.2-1 libwxgtk-webview3.2-1 libwebkit2gtk-4.0-37 libgtk-3-0 libicu72 libsqlite3-0 libstdc++6 libc6; do
  echo ", $depends," | grep -q ", $package[ ,(]" || fail "Depends lacks $package: $depends"
done
# Every library the program links comes from a declared package (or one they bring).
for lib in $(ldd "$root/usr/lib/veldranescan/veldranescan" | grep -oE 'lib(wx_[a-z0-9_]+|webkit2gtk|icu[a-z]+|gtk-3|sqlite3)[^ ]*'); do
  package=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
  [ -z "$package" ] || echo ", $depends," | grep -q ", $package[ ,(]" || fail "$lib comes from $package, not in Depends"
done
echo "$(basename "$deb"): Depends: $depends"
