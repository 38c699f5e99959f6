#!/usr/bin/env bash
# The address extractor's speed next to grep's, on one generated file of result-page text.
# Builds in Release into build-bench/ (or $BENCH_BUILD_DIR; with BENCH_PREBUILT=1 the programs
# already built there are used); MB sets the file size (64).
# Times are processor time (user + system) of this process tree, best of three runs: the
# machine may be shared, and wall time would count the others' work too.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}
mb=${MB:-64}
pattern='[A-Za-z0-9._-]+@[A-Za-z0-9.-]+'

if [ -z "${BENCH_PREBUILT:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRANE_GUI=OFF -DVELDRANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target extractor_bench veldranescan-cli >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data=$work/pages.txt
"$build/extractor_bench" --write "$data" --mb "$mb"
size_mb=$(awk -v b="$(stat -c %s "$data")" 'BEGIN { printf "%.1f", b / 1048576 }')

# Best processor time in seconds of three runs of "$@", output to $work/out (a file, not
# /dev/null: grep stops at the first match when its output goes nowhere).
best_seconds() {
    local best="" t
    TIMEFORMAT='%3U %3S'
    for _ in 1 2 3; do
        t=$( { time "$@" > "$work/out"; } 2>&1 | awk '{ print $1 + $2 }')
        best=$(awk -v a="$t" -v b="$best" 'BEGIN { print (b == "" || a < b) ? a : b }')
    done
    echo "$best"
}
rate() { awk -v mb="$size_mb" -v s="$1" 'BEGIN { printf "%.0f", (s > 0 ? mb / s : 0) }'; }

grep_s=$(best_seconds env LC_ALL=C grep -oE "$pattern" "$data")
grep_lines=$(wc -l < "$work/out")
cli_s=$(best_seconds "$build/veldranescan-cli" extract "$data")
cli_lines=$(wc -l < "$work/out")
memory_rate=$("$build/extractor_bench" "$data" | awk '/already split/ { for (i = 2; i <= NF; i++) if ($i == "MB/s") print $(i - 1) }')

grep_rate=$(rate "$grep_s")
cli_rate=$(rate "$cli_s")
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", (b > 0 ? a / b : 0) }'; }

echo "data: $size_mb MB of generated GBK result-page text"
printf '%-44s %7s MB/s  (%s matches)\n' "grep -oE (LC_ALL=C), whole file:" "$grep_rate" "$grep_lines"
printf '%-44s %7s MB/s  (%s addresses)  x%s grep\n' "veldranescan-cli extract, whole file:" "$cli_rate" \
    "$cli_lines" "$(ratio "$cli_rate" "$grep_rate")"
printf '%-44s %7s MB/s  x%s grep\n' "ExtractAddresses, lines split beforehand:" "$memory_rate" \
    "$(ratio "$memory_rate" "$grep_rate")"
