#!/usr/bin/env bash
# The .deb that CPack builds: unpacked with dpkg-deb -x into a temporary root, it holds
# the program with its pictures, the links in /usr/bin, the desktop entry, the metadata,
# the icons, the manual pages and Debian's documents; its binaries carry the hardening;
# it declares the runtime libraries it links; and every place that states the version
# states the package's.
#   tests/install/deb_package_test.sh PACKAGE_DIR
set -euo pipefail
source "$(dirname "$0")/package_under_test.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
root=$work/root
dpkg-deb -x "$deb" "$root"

for f in usr/lib/veldranescan/veldranescan usr/bin/veldranescan-cli; do
  [ -x "$root/$f" ] || fail "$f missing or not executable"
done
for f in about-banner.jpg about-icon.jpg veldranescan-16.png veldranescan-32.png; do
  [ -f "$root/usr/lib/veldranescan/resources/$f" ] || fail "picture $f not reached beside the program"
  [ -f "$root/usr/share/veldranescan/resources/$f" ] || fail "picture $f not under /usr/share"
done
[ "$(readlink "$root/usr/bin/veldranescan")" = ../lib/veldranescan/veldranescan ] || fail "usr/bin/veldranescan is no link to the program"
[ -x "$root/usr/bin/veldranescan" ] || fail "usr/bin/veldranescan does not lead to the program"
# An installed copy is never portable.
[ ! -e "$root/usr/lib/veldranescan/portable" ] || fail "the package marks the program portable"

for size in 16 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${size}x${size}/apps/veldranescan.png
  [ -f "$icon" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%wx%h' "$icon")" = "${size}x${size}" ] || fail "the ${size}x${size} icon is $(identify -format '%wx%h' "$icon")"
done
[ -f "$root/usr/share/icons/hicolor/scalable/apps/veldranescan.svg" ] || fail "no scalable icon"

entry=$root/usr/share/applications/veldranescan.desktop
for line in 'Name=岚雀电邮搜索' 'Exec=veldranescan' 'Icon=veldranescan' 'Categories=Network;' \
  'GenericName[zh_CN]=电邮地址搜索' 'Comment[zh_CN]=从搜索引擎的结果网页中收集电子邮件地址' 'StartupWMClass=veldranescan'; do
  grep -qxF "$line" "$entry" || fail "desktop entry lacks $line"
done
grep -q '^Keywords=.' "$entry" || fail "desktop entry without keywords"
[ -f "$root/usr/share/metainfo/veldranescan.metainfo.xml" ] || fail "no AppStream metadata"

for page in veldranescan veldranescan-cli; do
  man=$root/usr/share/man/man1/$page.1.gz
  [ -f "$man" ] || fail "no manual page for $page"
  grep -qF -- '\-\-help' <<<"$(zcat "$man")" || fail "the manual page of $page does not come from its --help"
done
doc=$root/usr/share/doc/veldranescan
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright file without the licence"

# One version: the package's, the programs' answers, the history and the metadata.
version=$(dpkg-deb -f "$deb" Version)
[ "$(zcat "$doc/changelog.gz" | head -1)" = "veldranescan ($version) unstable; urgency=medium" ] ||
  fail "the changelog's newest entry is not $version: $(zcat "$doc/changelog.gz" | head -1)"
grep -q "<release version=\"$version\"" "$root/usr/share/metainfo/veldranescan.metainfo.xml" ||
  fail "the metadata's releases lack $version"
[ "$("$root/usr/lib/veldranescan/veldranescan" --version | head -1)" = "veldranescan $version" ] ||
  fail "veldranescan --version: $("$root/usr/lib/veldranescan/veldranescan" --version 2>&1 | head -1)"
grep -q "^\.TH .*\"veldranescan $version\"" <<<"$(zcat "$root/usr/share/man/man1/veldranescan.1.gz")" ||
  fail "the manual page names another version"

# Hardening: position-independent, read-only relocations bound at start, stack
# protector, fortified calls.
for bin in usr/lib/veldranescan/veldranescan usr/bin/veldranescan-cli; do
  elf=$root/$bin
  header=$(readelf -h "$elf") segments=$(readelf -lW "$elf") dynamic=$(readelf -dW "$elf")
  symbols=$(readelf -sW --dyn-syms "$elf")
  grep -q 'Type:.*DYN' <<<"$header" || fail "$bin is not position-independent"
  grep -q GNU_RELRO <<<"$segments" || fail "$bin without RELRO"
  grep -qE 'BIND_NOW|FLAGS_1.*NOW' <<<"$dynamic" || fail "$bin not bound at start"
  grep -q '__stack_chk_fail' <<<"$symbols" || fail "$bin without the stack protector"
  grep -qE '__[a-z0-9_]+_chk@' <<<"$symbols" || fail "$bin without fortified calls"
done

depends=$(dpkg-deb -f "$deb" Depends)
for package in libwxbase3.2-1 libwxgtk3.2-1 libwxgtk-webview3.2-1 libwebkit2gtk-4.0-37 libgtk-3-0 libicu72 libpsl5 libc-ares2 libsqlite3-0 libstdc++6 libc6; do
  echo ", $depends," | grep -q ", $package[ ,(]" || fail "Depends lacks $package: $depends"
done
# Every library the program links comes from a declared package (or one they bring).
for lib in $(ldd "$root/usr/lib/veldranescan/veldranescan" | grep -oE 'lib(wx_[a-z0-9_]+|webkit2gtk|icu[a-z]+|gtk-3|psl|cares|sqlite3)[^ ]*'); do
  package=$(dpkg -S "$lib" 2>/dev/null | head -1 | cut -d: -f1) || true
  [ -z "$package" ] || echo ", $depends," | grep -q ", $package[ ,(]" || fail "$lib comes from $package, not in Depends"
done
echo "$(basename "$deb"): Depends: $depends"
