#!/usr/bin/env bash
# parameterBlockCost in instructions, counted by callgrind so the figures hold on a loaded machine:
# per product and block size, the median steady block, the worst block while one parameter moves
# and its ratio, and the parameter of that block. Every timed block is dumped on its own.
# Usage: bench/parameter_block_instructions.sh <korvo_bench> [benchmark filter]
# (KORVO_BENCH_REALTIME_SECONDS shortens the sweeps; 1 gives a tenth of a second per parameter.
# KORVO_KEEP_CALLGRIND=<file> keeps the profile, whose parts callgrind_annotate reads one by one;
# KORVO_BENCH_BLOCK_TABLE=1 adds every parameter's worst block.)
set -euo pipefail
program=${1:?usage: parameter_block_instructions.sh <korvo_bench> [filter]}
filter=${2:-parameterBlockCost}
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --combine-dumps=yes --separate-threads=yes --dump-line=no --compress-strings=no \
  --callgrind-out-file="$out/cg" "$program" --benchmark_filter="$filter" >/dev/null 2>"$out/log" ||
  { cat "$out/log" >&2; exit 1; }
[ -n "${KORVO_KEEP_CALLGRIND:-}" ] && cp "$out/cg" "$KORVO_KEEP_CALLGRIND"

# Each dump: per thread "thread: N", "desc: Trigger: Client Request: product|size|parameter", then its
# totals; only the audio thread's (the thread that dumps first) count: the message thread's work
# between two dumps is not the block's.
awk '
  /^thread: / { thread = $2; next }
  /^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0; next }
  /^(totals|summary): / && label != "" {
    if (audio == "") audio = thread
    if (thread == audio) print label "|" $2
    label = "" }
' "$out/cg" | awk -F'|' -v table="${KORVO_BENCH_BLOCK_TABLE:-}" '
  { key = $1 "/" $2
    if ($3 != "steady") {
      name = key "|" $3
      if (!(name in each)) { names[++numNames] = name; each[name] = 0 }
      if ($4 > each[name]) each[name] = $4 }
    if ($3 == "steady") { n = ++count[key]; steady[key, n] = $4 }
    else if ($4 > worst[key]) { worst[key] = $4; worstParam[key] = $3 }
    if (!(key in order)) order[key] = ++keys }
  END {
    printf "%-22s %14s %14s %8s  %s\n", "product/size", "steady median", "worst", "ratio", "parameter"
    for (k in order) list[order[k]] = k
    for (i = 1; i <= keys; ++i) {
      k = list[i]; n = count[k]
      for (a = 1; a <= n; ++a) v[a] = steady[k, a]
      for (a = 1; a <= n; ++a) for (b = a + 1; b <= n; ++b) if (v[b] < v[a]) { t = v[a]; v[a] = v[b]; v[b] = t }
      med = n > 0 ? v[int(n / 2) + 1] : 0
      printf "%-22s %14.0f %14.0f %8.1f  %s\n", k, med, worst[k], (med > 0 ? worst[k] / med : 0), worstParam[k]
      median[k] = med
    }
    if (table != "")
      for (i = 1; i <= numNames; ++i) {
        split(names[i], part, "|")
        printf "%-22s %-28s %14.0f %8.1fx\n", part[1], part[2], each[names[i]], (median[part[1]] > 0 ? each[names[i]] / median[part[1]] : 0)
      }
  }'
