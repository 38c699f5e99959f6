#!/usr/bin/env bash
# The .deb as Debian's tools judge it: lintian finds no error and no warning (with no
# overrides), the AppStream metadata and the desktop entry validate without a complaint.
#   tests/install/deb_lint_test.sh PACKAGE_DIR
set -euo pipefail
source "$(dirname "$0")/package_under_test.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Errors and warnings fail; information tags are shown for the record.
if ! lintian --fail-on error,warning --display-info --tag-display-limit 0 "$deb" >"$work/lintian.log" 2>&1; then
  cat "$work/lintian.log" >&2
  fail "lintian"
fi
cat "$work/lintian.log"

dpkg-deb -x "$deb" "$work/root"
appstreamcli validate --no-net --explain "$work/root/usr/share/metainfo/veldranescan.metainfo.xml" >"$work/appstream.log" 2>&1 ||
  { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
# Information only (the maker's site is plain http, its domain no known one) passes;
# anything graver fails.
! grep -qE '^[EW]:' "$work/appstream.log" || { cat "$work/appstream.log" >&2; fail "appstreamcli validate"; }
out=$(desktop-file-validate "$work/root/usr/share/applications/veldranescan.desktop" 2>&1) ||
  fail "desktop-file-validate: $out"
[ -z "$out" ] || fail "desktop-file-validate: $out"
echo "lintian, appstreamcli and desktop-file-validate: clean"
