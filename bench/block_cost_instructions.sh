#!/usr/bin/env bash
# Instructions per block for every case of korvo_block_cost (or those whose label contains the
# filter), counted by callgrind, so the figures hold on a loaded machine: per case the instructions of
# a 64 and a 512-sample block and their fit, fixed instructions per block plus instructions per
# sample. Usage: bench/block_cost_instructions.sh <korvo_block_cost> [filter]
set -euo pipefail
program=${1:?usage: block_cost_instructions.sh <korvo_block_cost> [filter]}
filter=${2:-}
command -v valgrind >/dev/null || { echo "needs valgrind (apt-get install valgrind)" >&2; exit 1; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
valgrind --tool=callgrind --callgrind-out-file="$out/cg" "$program" 1 "$filter" >/dev/null 2>"$out/log" ||
  { cat "$out/log" >&2; exit 1; }

# Each dump names its case, block size and number of blocks: "label | size | blocks".
for dump in $(ls -v "$out"/cg.*); do
  label=$(sed -n 's/^desc: Trigger: Client Request: //p' "$dump")
  total=$(sed -n 's/^totals: //p;s/^summary: //p' "$dump" | head -n1)
  [ -n "$label" ] && printf '%s | %s\n' "$label" "$total"
done | awk -F' [|] ' '
  { per = $4 / $3; key = $1; if ($2 == 64) small[key] = per; else large[key] = per; order[key] = NR }
  END {
    printf "%-24s %14s %14s %14s %12s\n", "case", "instr/blk 64", "instr/blk 512", "fixed/block", "per sample"
    n = 0; for (k in order) keys[++n] = k
    for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (order[keys[j]] < order[keys[i]]) { t = keys[i]; keys[i] = keys[j]; keys[j] = t }
    for (i = 1; i <= n; ++i) {
      k = keys[i]; slope = (large[k] - small[k]) / 448
      printf "%-24s %14.0f %14.0f %14.0f %12.1f\n", k, small[k], large[k], small[k] - 64 * slope, slope
    }
  }'
