#!/usr/bin/env bash
# The whole path, `veldranescan-cli extract FILE`, beside grep -oE (LC_ALL=C) and rg -o on the
# same generated result-page text, sparse (one line in a thousand holds an address) and dense
# (one in ten); the extractor on the text in memory; `extract --unique` beside grep | sort -u;
# one long line beside the same bytes in short lines; standard input from /dev/zero; a WET-like
# file with extract --warc beside zcat | rg -o. `extract` runs with -j 1 and with its default
# (all the processors): the first measured in processor time as before, the second in wall time.
#
# Every program's output goes through a pipe (GNU grep stops at the first match when its output
# is /dev/null). Times are processor time (user + system) of the process tree, the best of ROUNDS
# rounds, the programs interleaved within each round: the machine is shared. Peak resident
# memory from GNU time.
#
# Builds in Release into build-bench/ (or $BENCH_BUILD_DIR; with BENCH_PREBUILT=1 the programs
# already built there are used). MB (200) sets the corpus size, LONG_MB (1024) the long line's,
# ZERO_S (10) the seconds of /dev/zero, ROUNDS (3), WET_MB (1024) the text in the WET-like file. Prints readable lines and "figure NAME VALUE"
# lines for bench/run.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${BENCH_BUILD_DIR:-$top/build-bench}
mb=${MB:-200} long_mb=${LONG_MB:-1024} zero_s=${ZERO_S:-10} rounds=${ROUNDS:-3} wet_mb=${WET_MB:-1024}
pattern='[A-Za-z0-9._-]+@[A-Za-z0-9.-]+'

for tool in /usr/bin/time grep rg sort zcat; do
  command -v "$tool" >/dev/null || { echo "extract_vs_rivals: $tool is missing; run scripts/install-deps.sh" >&2; exit 1; }
done
if [ -z "${BENCH_PREBUILT:-}" ]; then
  cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVELDRANE_GUI=OFF -DVELDRANE_TESTS=OFF >/dev/null
  cmake --build "$build" -j2 --target extractor_bench wet_bench veldranescan-cli >/dev/null
fi
cli=$build/veldranescan-cli

work=$(mktemp -d)
zero_pid=""
trap '[ -n "$zero_pid" ] && kill "$zero_pid" 2>/dev/null; rm -rf "$work"' EXIT

figure() { echo "figure $1 $2"; }
mib() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1048576 }'; }

# "SECONDS KB LINES WALL": processor time (bash's, to the millisecond), peak resident memory
# (GNU time's) and wall time of the shell command $1 with its children (process start
# included), its output counted through a pipe.
measure() {
  local lines
  lines=$( { { TIMEFORMAT='%3U %3S %3R'; time /usr/bin/time -f '%M' -o "$work/rss" bash -c "$1"; } 2>"$work/time"; } | wc -l)
  awk -v n="$lines" -v kb="$(tail -1 "$work/rss")" '{ printf "%.3f %d %d %.3f\n", $1 + $2, kb, n, $3 }' "$work/time"
}

# Interleaved rounds over the named commands; leaves best_<name> (processor seconds),
# wall_<name> (best wall seconds), kb_<name> and lines_<name>. Each command is the shell text
# in run_<name>.
compare() {
  local name out
  for name in "$@"; do eval "best_$name= wall_$name="; done
  for _ in $(seq "$rounds"); do
    for name in "$@"; do
      eval "out=\$(measure \"\$run_$name\")"
      read -r s kb n w <<<"$out"
      eval "cur=\${best_$name} cur_wall=\${wall_$name}"
      if [ -z "$cur" ] || awk -v a="$s" -v b="$cur" 'BEGIN { exit !(a < b) }'; then eval "best_$name=$s"; fi
      if [ -z "$cur_wall" ] || awk -v a="$w" -v b="$cur_wall" 'BEGIN { exit !(a < b) }'; then eval "wall_$name=$w"; fi
      eval "kb_$name=$kb lines_$name=$n"
    done
  done
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else printf "-" }'; }
rate() { awk -v mb="$1" -v s="$2" 'BEGIN { if (s > 0) printf "%.0f", mb / s; else printf "-" }'; }

for density in sparse dense; do
  data=$work/$density.txt
  if [ $density = sparse ]; then "$build/extractor_bench" --write "$data" --mb "$mb" --sparse
  else "$build/extractor_bench" --write "$data" --mb "$mb"; fi
  size=$(mib "$data")
  run_ours="'$cli' extract -j 1 '$data'"
  run_ours_jobs="'$cli' extract '$data'"
  run_grep="LC_ALL=C grep -oE '$pattern' '$data'"
  run_rg="rg -o --no-filename --no-line-number '$pattern' '$data'"
  run_ours_unique="'$cli' extract -j 1 --unique '$data'"
  run_grep_sort="LC_ALL=C grep -oE '$pattern' '$data' | LC_ALL=C sort -u"
  compare ours ours_jobs grep rg ours_unique grep_sort
  in_memory=$("$build/extractor_bench" "$data")
  memory=$(awk '/one buffer in memory/ { for (i = 2; i <= NF; i++) if ($i == "MB/s") print $(i - 1) }' <<<"$in_memory")
  cache=$(awk '/pages in cache/ { for (i = 2; i <= NF; i++) if ($i == "MB/s") print $(i - 1) }' <<<"$in_memory")
  echo "$density corpus: $size MiB"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines  (wall %s s)\n' "veldranescan-cli extract -j 1" "$best_ours" \
    "$(rate "$size" "$best_ours")" "$lines_ours" "$wall_ours"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines  (wall %s s)\n' "veldranescan-cli extract (-j $(nproc))" \
    "$best_ours_jobs" "$(rate "$size" "$wall_ours_jobs")" "$lines_ours_jobs" "$wall_ours_jobs"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines\n' "grep -oE (LC_ALL=C)" "$best_grep" "$(rate "$size" "$best_grep")" "$lines_grep"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines  (wall %s s)\n' "rg -o" "$best_rg" "$(rate "$size" "$best_rg")" \
    "$lines_rg" "$wall_rg"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines\n' "veldranescan-cli extract --unique" "$best_ours_unique" \
    "$(rate "$size" "$best_ours_unique")" "$lines_ours_unique"
  printf '  %-36s %7s s  %6s MiB/s  %8s lines\n' "grep -oE | sort -u (LC_ALL=C)" "$best_grep_sort" \
    "$(rate "$size" "$best_grep_sort")" "$lines_grep_sort"
  printf '  %-36s %7s MiB/s (extractor_bench, best of 5)\n' "ExtractAddresses, one buffer in memory" "$memory"
  printf '  %-36s %7s MiB/s\n' "ExtractAddresses, 100 KiB pages in cache" "$cache"
  figure "${density}_mb" "$size"
  for name in ours ours_jobs grep rg ours_unique grep_sort; do
    eval "figure ${density}_$name \${best_$name}"
    eval "figure ${density}_${name}_wall \${wall_$name}"
    eval "figure ${density}_${name}_lines \${lines_$name}"
  done
  figure "${density}_memory_rate" "$memory"
  figure "${density}_cache_rate" "$cache"
  figure "${density}_grep_rate" "$(rate "$size" "$best_grep")"
done

# WARC: a WET-like file of WET_MB MiB of text, one gzip member per record, made from the dense
# corpus; the whole path beside zcat | rg -o, which is two processes on two cores.
dense=$work/dense.txt
wet=$work/crawl.warc.wet.gz
wet_info=$("$build/wet_bench" --write "$wet" --from "$dense" --mb "$wet_mb")
wet_records=$(awk '$1 == "records" { print $2 }' <<<"$wet_info")
wet_text_mb=$(awk '$1 == "text_bytes" { printf "%.1f", $2 / 1048576 }' <<<"$wet_info")
cat "$wet" >/dev/null  # into the page cache
run_wet_jobs="'$cli' extract --warc '$wet'"
run_wet_one="'$cli' extract --warc -j 1 '$wet'"
run_zcat_rg="zcat '$wet' | rg -o --no-filename --no-line-number '$pattern'"
compare wet_jobs wet_one zcat_rg
echo "WET-like file: $wet_records records, $wet_text_mb MiB of text, $(mib "$wet") MiB gzip"
for name in wet_jobs wet_one zcat_rg; do
  eval "w=\$wall_$name c=\$best_$name n=\$lines_$name"
  printf '  %-36s %7s s wall  %7s s processor  %6s MiB/s  %7s records/s  %8s lines\n' "$name" "$w" "$c" \
    "$(rate "$wet_text_mb" "$w")" "$(rate "$wet_records" "$w")" "$n"
  figure "${name}_wall" "$w"
  figure "${name}_cpu" "$c"
  figure "${name}_lines" "$n"
done
figure wet_records "$wet_records"
figure wet_text_mb "$wet_text_mb"
figure wet_file_mb "$(mib "$wet")"
rm -f "$wet"

# One long line: the dense corpus with its breaks made blanks, repeated to LONG_MB; beside the
# same bytes with their breaks.
short=$work/short.txt long=$work/long.txt
: >"$short"
while [ "$(stat -c %s "$short")" -lt $((long_mb << 20)) ]; do cat "$dense" >>"$short"; done
truncate -s $((long_mb << 20)) "$short"
tr '\r\n' '  ' <"$short" >"$long"
rm -f "$work/sparse.txt"
run_short="'$cli' extract '$short'"
run_long="'$cli' extract '$long'"
compare short long
echo "$(mib "$long") MiB as one line: $best_long s, $((kb_long / 1024)) MiB peak resident;" \
  "in short lines: $best_short s, $((kb_short / 1024)) MiB"
figure long_mb "$(mib "$long")"
figure long_s "$best_long"
figure long_kb "$kb_long"
figure short_s "$best_short"
figure short_kb "$kb_short"
rm -f "$short" "$long"

# Standard input from /dev/zero: resident memory after one second and at the end.
rss() { awk '/^VmRSS/ { print $2 }' "/proc/$1/status"; }
mkfifo "$work/zero.out"
wc -c <"$work/zero.out" >/dev/null &
"$cli" extract </dev/zero >"$work/zero.out" &
zero_pid=$!
sleep 1
rss_first=$(rss "$zero_pid")
sleep $((zero_s - 1))
rss_last=$(rss "$zero_pid")
read_gib=$(awk '/^rchar/ { printf "%.1f", $2 / 1073741824 }' "/proc/$zero_pid/io")
kill "$zero_pid"
wait || true
zero_pid=""
echo "/dev/zero for $zero_s s: resident $rss_first KiB after 1 s, $rss_last KiB at the end, $read_gib GiB read"
figure zero_s "$zero_s"
figure zero_rss_first_kb "$rss_first"
figure zero_rss_last_kb "$rss_last"
figure zero_read_gib "$read_gib"
