#!/usr/bin/env bash
# The .deb as a Debian user installs it: `apt-get install ./veldranescan_*.deb` into this
# machine, the program started from its desktop entry by an ordinary user under Xvfb with
# LANG=zh_CN.UTF-8 (its window carries the class the entry names, its files go to that
# user's configuration folder), then once by root, then `apt-get purge`, after which
# nothing of the package is left. It changes the machine: it runs only where the build
# was configured with VELDRANE_SYSTEM_INSTALL_TEST=ON (CI's throw-away machine), as root,
# and never over a copy already installed.
#   tests/install/apt_install_test.sh PACKAGE_DIR
set -euo pipefail
source "$(dirname "$0")/package_under_test.sh"
[ "$(id -u)" -eq 0 ] || fail "must run as root"
if grep -q installed <<<"$(dpkg-query -W -f='${Status}' veldranescan 2>/dev/null)"; then
  fail "veldranescan is already installed here; this test installs and purges it"
fi

user=veldranetest
work=$(mktemp -d)
chmod 755 "$work"
xvfb_pid=""
program_pid=""
made_locale=""
cleanup() {
  [ -n "$program_pid" ] && kill -KILL "$program_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  dpkg-query -W veldranescan >/dev/null 2>&1 && DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq veldranescan >/dev/null 2>&1
  id "$user" >/dev/null 2>&1 && userdel -r "$user" 2>/dev/null
  [ -n "$made_locale" ] && localedef --delete-from-archive zh_CN.utf8
  rm -rf "$work"
}
trap cleanup EXIT

export DEBIAN_FRONTEND=noninteractive
# The Chinese locale, as a Chinese user's machine has it (removed again if made here).
if ! grep -qix 'zh_CN.utf8' <<<"$(locale -a)"; then
  localedef -i zh_CN -f UTF-8 zh_CN.UTF-8 || fail "cannot make the zh_CN.UTF-8 locale"
  made_locale=1
fi
apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || fail "apt-get install: $(cat "$work/apt.log")"
dpkg -L veldranescan | LC_ALL=C sort >"$work/files"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" 2>/dev/null &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(cat "$work/display")

# The command line of the desktop entry, as a launcher would run it (no field codes).
entry=/usr/share/applications/veldranescan.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry")
wm_class=$(sed -n 's/^StartupWMClass=//p' "$entry")

# Starts the entry's command as `who` with `home`, checks the window, ends it with SIGTERM.
run_as() {
  local who=$1 home=$2
  runuser -u "$who" -- env -i PATH=/usr/bin:/bin HOME="$home" LANG=zh_CN.UTF-8 DISPLAY="$display" \
    $exec_line >"$work/program.log" 2>&1 &
  program_pid=$!
  local window
  window=$(DISPLAY=$display timeout 60 xdotool search --sync --onlyvisible --classname "$wm_class" | head -1) ||
    fail "no window of class $wm_class for $who; program output: $(cat "$work/program.log")"
  grep -qF ", \"$wm_class\"" <<<"$(DISPLAY=$display xprop -id "$window" WM_CLASS)" ||
    fail "window class $(DISPLAY=$display xprop -id "$window" WM_CLASS), the entry says $wm_class"
  # runuser waits for the program and hands on its status; the signal goes to the program.
  local pid
  pid=$(DISPLAY=$display xdotool getwindowpid "$window") || fail "the window names no process"
  [ "$(stat -c %U "/proc/$pid")" = "$who" ] || fail "the window's process is not $who's"
  kill -TERM "$pid"
  local status=0
  for _ in $(seq 200); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program of $who did not end on SIGTERM"
  wait "$program_pid" || status=$?
  program_pid=""
  [ "$status" -eq 0 ] || fail "exit status $status for $who; program output: $(cat "$work/program.log")"
}

if id "$user" >/dev/null 2>&1; then userdel -r "$user" 2>/dev/null || true; fi
useradd -m -s /bin/bash "$user"
user_home=$(getent passwd "$user" | cut -d: -f6)
run_as "$user" "$user_home"
[ -s "$user_home/.config/veldranescan/veldranebody.ini" ] ||
  fail "the keyword list is not in $user_home/.config/veldranescan: $(ls -la "$user_home/.config" 2>&1)"
[ "$(stat -c %U "$user_home/.config/veldranescan")" = "$user" ] || fail "the configuration folder is not $user's"

root_home=$work/root-home
mkdir -p "$root_home"
run_as root "$root_home"
[ -s "$root_home/.config/veldranescan/veldranebody.ini" ] || fail "root's keyword list is not in its configuration folder"

# Nothing but the package's own files under its folders after both runs.
for folder in /usr/lib/veldranescan /usr/share/veldranescan; do
  extra=$(find "$folder" | LC_ALL=C sort | comm -23 - "$work/files")
  [ -z "$extra" ] || fail "made at run time under $folder: $extra"
done

apt-get purge -y -qq veldranescan >"$work/apt.log" 2>&1 || fail "apt-get purge: $(cat "$work/apt.log")"
for folder in /usr/lib/veldranescan /usr/share/veldranescan /usr/share/doc/veldranescan; do
  [ ! -e "$folder" ] || fail "left after purge: $(find "$folder")"
done
left=$(while read -r f; do [ -e "$f" ] && [ ! -d "$f" ] && echo "$f"; done <"$work/files" || true)
[ -z "$left" ] || fail "files of the package left after purge: $left"
echo "installed with apt-get, ran as $user and as root (files in their configuration folders), purged: nothing left"
