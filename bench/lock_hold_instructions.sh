#!/usr/bin/env bash
# productLockWait's holds in instructions, counted by callgrind so that the figures hold on a loaded
# machine or a virtual one that charges a preempted holder the time it was stopped: per product and
# activity, how many times another thread held the audio lock, the longest hold, the median and the
# total, in instructions, then the rows as the benchmark printed them, whose `changes` (the restores,
# loads or switches made) turn the holds into holds per change. Only the holds are collected, each
# dumped on its own.
# Usage: bench/lock_hold_instructions.sh <korvo_bench> [benchmark filter]
# (KORVO_BENCH_REALTIME_SECONDS shortens the runs; KORVO_KEEP_CALLGRIND=<file> keeps the profile, whose
# parts callgrind_annotate reads one by one: what the holds did, function by function.)
set -euo pipefail
program=${1:?usage: lock_hold_instructions.sh <korvo_bench> [filter]}
filter=${2:-productLockWait}
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --collect-atstart=no --combine-dumps=yes --separate-threads=yes --dump-line=no \
  --compress-strings=no --callgrind-out-file="$out/cg" "$program" --benchmark_filter="$filter" >"$out/rows" 2>"$out/log" ||
  { cat "$out/log" >&2; exit 1; }
[ -n "${KORVO_KEEP_CALLGRIND:-}" ] && cp "$out/cg" "$KORVO_KEEP_CALLGRIND"

# Each dump: per thread "thread: N", "desc: Trigger: Client Request: hold|product activity", then its
# totals; the holder is the one thread with any.
awk '
  /^desc: Trigger: Client Request: hold/ { sub(/^desc: Trigger: Client Request: hold\|?/, ""); label = $0; next }
  /^(totals|summary): / && label != "" { if ($2 > 0) print label "|" $2; next }
  /^thread: / { next }
  /^desc: Trigger: Client Request: / { label = ""; next }
' "$out/cg" | sort -t'|' -k1,1 -k2,2n | awk -F'|' '
  { row = $1; if (!(row in count)) order[++rows] = row
    v[row, ++count[row]] = $2; total[row] += $2; if ($2 > longest[row]) longest[row] = $2 }
  END {
    printf "%-28s %8s %12s %12s %14s\n", "product activity", "holds", "longest", "median", "total"
    for (i = 1; i <= rows; ++i) { r = order[i]
      printf "%-28s %8d %12d %12d %14d\n", r, count[r], longest[r], v[r, int(count[r] / 2) + 1], total[r] } }'
echo
grep -E '^(productLockWait|machineStall)' "$out/rows" || true
