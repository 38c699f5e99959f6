#!/usr/bin/env bash
# Builds the libFuzzer targets with clang into build-fuzz/ (or $FUZZ_BUILD_DIR),
# replays the regression inputs of tests/data/fuzz/<target>/, then fuzzes each target
# for the given seconds (default 10), starting from fuzz/corpus/<target>/.
#   fuzz/run.sh [seconds] [target...]
# FUZZ_MAX_RUNS stops a target earlier after that many executions (e.g. 10000000).
# An input counts as a hang after FUZZ_TIMEOUT seconds (default 60: on a busy machine a
# niced fuzzer can stall for several seconds without any fault of the code).
# The inputs found go to build-fuzz/corpus/<target>/, crashes to build-fuzz/artifacts/.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-10}
shift || true
build=${FUZZ_BUILD_DIR:-$top/build-fuzz}

if [ $# -gt 0 ]; then
  targets=("$@")
else
  targets=()
  for src in "$top"/fuzz/*_fuzz.cpp; do targets+=("$(basename "$src" .cpp)"); done
fi

cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DVELDRANE_FUZZ=ON -DVELDRANE_GUI=OFF -DVELDRANE_TESTS=OFF -DVELDRANE_BENCH=OFF >/dev/null
# Several runs may share the folder (one target each): one build at a time.
flock "$build/.build-lock" cmake --build "$build" -j"$(nproc)" --target "${targets[@]}"

mkdir -p "$build/artifacts"
status=0
for t in "${targets[@]}"; do
  bin=$build/$t
  options=(-timeout="${FUZZ_TIMEOUT:-60}" -rss_limit_mb=2048 -artifact_prefix="$build/artifacts/$t-")
  [ -f "$top/fuzz/$t.dict" ] && options+=(-dict="$top/fuzz/$t.dict")

  # Every input that once failed must pass now.
  regressions=("$top"/tests/data/fuzz/"$t"/*)
  if [ -e "${regressions[0]}" ]; then
    echo "== $t: replaying ${#regressions[@]} regression inputs"
    "$bin" "${options[@]}" "${regressions[@]}" >"$build/$t.replay.log" 2>&1 || { cat "$build/$t.replay.log"; status=1; continue; }
  fi

  echo "== $t: fuzzing for ${seconds}s"
  mkdir -p "$build/corpus/$t"
  run=(-max_total_time="$seconds" -print_final_stats=1)
  [ -n "${FUZZ_MAX_RUNS:-}" ] && run+=(-runs="$FUZZ_MAX_RUNS")
  if "$bin" "${options[@]}" "${run[@]}" "$build/corpus/$t" "$top/fuzz/corpus/$t" >"$build/$t.log" 2>&1; then
    grep -E '^stat::(number_of_executed_units|average_exec_per_sec|peak_rss_mb)' "$build/$t.log" | sed "s/^/   /"
    grep -E '^Done [0-9]+ runs' "$build/$t.log" | sed "s/^/   /" || true
  else
    tail -n 60 "$build/$t.log"
    echo "== $t: FAILED (input saved under $build/artifacts/)"
    status=1
  fi
done
exit $status
