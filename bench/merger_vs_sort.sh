#!/usr/bin/env bash
# Sets the address merger's time and peak memory beside `sort -f -u` on the same generated
# address files. Builds the benchmark as Release in a build folder of its own.
#
#   bench/merger_vs_sort.sh [LINES]      (default 2000000; BUILD_DIR chooses the build folder;
#                                         BENCH_PREBUILT=1 uses the program already built there)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$top/build-merger-bench}
lines=${1:-2000000}

if [ -z "${BENCH_PREBUILT:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DVELDRANE_GUI=OFF -DVELDRANE_TESTS=OFF -DVELDRANE_BENCH=ON >/dev/null
  cmake --build "$build" -j2 --target merger_bench >/dev/null
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/merger_bench" generate "$work" "$lines"
sources=("$work"/addresses-*.txt)
input=$(cat "${sources[@]}" | wc -c)

# Wall time, CPU time and peak resident set of one command, from GNU time.
measure() {
  local label=$1
  shift
  /usr/bin/time -v "$@" >/dev/null 2>"$work/time.txt"
  awk -v label="$label" -v input="$input" -F': ' '
    /Elapsed \(wall clock\)/ { n = split($2, t, ":"); wall = (n == 3) ? t[1] * 3600 + t[2] * 60 + t[3] : t[1] * 60 + t[2] }
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Maximum resident set size/ { rss = $2 }
    END { printf "%-22s %7.2f s wall %7.2f s cpu %8.1f MB peak (%.2f x input)\n",
                 label, wall, user + sys, rss / 1024, rss * 1024 / input }' "$work/time.txt"
}

awk -v lines="$lines" -v input="$input" 'BEGIN { printf "input: %s lines, %.1f MB\n", lines, input / 1e6 }'
measure "merger" "$build/merger_bench" merge "$work"
measure "sort -f -u (C.UTF-8)" env LC_ALL=C.UTF-8 sort -f -u "${sources[@]}" -o "$work/sorted.txt"
