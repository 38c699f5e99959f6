# Sourced by the package tests with their arguments: fail(), and deb, the absolute path of
# the .deb in the folder given first.
fail() { echo "FAIL: $*" >&2; exit 1; }
debs=("$1"/veldranescan_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $1"
deb=$(cd "$(dirname "${debs[0]}")" && pwd)/$(basename "${debs[0]}")
