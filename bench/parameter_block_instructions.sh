#!/usr/bin/env bash
# parameterBlockCost in instructions, counted by callgrind so the figures hold on a loaded machine:
# per product and block size, the median and longest steady block, the worst block while one parameter moves
# and its ratio, and the parameter of that block, each block at the least of its repeats
# (and the largest multiple of the dearer of the runs held at the values either side of a worst
# block's change, with its parameter; for a discrete parameter, held at each setting its sweep
# visits, of the dearer setting either side of the last change at or before any of its blocks)
# (KORVO_BENCH_REPEATS), and the first pass's own figures. Every timed block is dumped on its own.
# Usage: bench/parameter_block_instructions.sh <korvo_bench> [benchmark filter]
# (KORVO_BENCH_REALTIME_SECONDS shortens the sweeps; 1 gives a tenth of a second per parameter.
# KORVO_KEEP_CALLGRIND=<file> keeps the profile, whose parts callgrind_annotate reads one by one;
# KORVO_BENCH_BLOCK_TABLE=1 adds every parameter's worst block, beside the steady and the sweep's own
# median.)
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

# Each dump: per thread "thread: N", "desc: Trigger: Client Request: product|size|parameter|repeat|position",
# then its totals; only the audio thread's (the thread that dumps first) count: the message thread's
# work between two dumps is not the block's. As the benchmark does, a block costs the least of its
# repeats at its position; the first pass's own figures stand beside them.
awk '
  /^thread: / { thread = $2; next }
  /^desc: Trigger: Client Request: / { sub(/^desc: Trigger: Client Request: /, ""); label = $0; next }
  /^(totals|summary): / && label != "" {
    if (audio == "") audio = thread
    if (thread == audio) print label "|" $2
    label = "" }
' "$out/cg" | awk -F'|' -v table="${KORVO_BENCH_BLOCK_TABLE:-}" '
  function sortedMedian(values, n,    a, b, t, v) {
    for (a = 1; a <= n; ++a) v[a] = values[a]
    for (a = 1; a <= n; ++a) for (b = a + 1; b <= n; ++b) if (v[b] < v[a]) { t = v[a]; v[a] = v[b]; v[b] = t }
    return n > 0 ? v[int(n / 2) + 1] : 0 }
  { key = $1 "/" $2; name = key "|" $3; at = name "|" $5
    if (!(key in order)) order[key] = ++keys
    if (!(name in seen)) { seen[name] = 1; names[++numNames] = name }
    if (!(at in least) || $6 < least[at]) least[at] = $6
    if (!(at in known)) {
      known[at] = 1; positions[name, ++numPositions[name]] = at
      # The position of a discrete parameter is "position:setting:setting before its last change".
      if (split($5, where, ":") == 3) { discrete[name] = 1; settingAt[at] = where[2]; settingBefore[at] = where[3] } }
    if ($4 == 0) {
      if ($3 == "steady") firstSteady[key, ++numFirstSteady[key]] = $6
      else if ($3 !~ /@(held[01]|setting[0-9]+)$/ && $6 > firstWorst[key]) { firstWorst[key] = $6; firstWorstParam[key] = $3 } } }
  END {
    for (i = 1; i <= numNames; ++i) {
      name = names[i]; split(name, part, "|")
      if (part[2] == "steady") {
        n = numPositions[name]
        for (p = 1; p <= n; ++p) v[p] = least[positions[name, p]]
        steadyMedian[part[1]] = sortedMedian(v, n)
        steadyMax[part[1]] = 0
        for (p = 1; p <= n; ++p) if (v[p] > steadyMax[part[1]]) steadyMax[part[1]] = v[p]
        for (p = 1; p <= numFirstSteady[part[1]]; ++p) w[p] = firstSteady[part[1], p]
        firstMedian[part[1]] = sortedMedian(w, numFirstSteady[part[1]])
        continue }
      for (p = 1; p <= numPositions[name]; ++p) v[p] = least[positions[name, p]]
      # The runs held at the values on either side of the worst block, after its sweep:
      # "<parameter>@held0" and "@held1"; the dearer counts.
      if (part[2] ~ /@held[01]$/) {
        base = substr(name, 1, length(name) - 6); m = sortedMedian(v, numPositions[name])
        if (m > heldMedian[base]) heldMedian[base] = m
        continue }
      # A discrete parameter held at each of its settings: "<parameter>@setting<k>".
      if (part[2] ~ /@setting[0-9]+$/) {
        base = name; sub(/@setting[0-9]+$/, "", base); k = name; sub(/^.*@setting/, "", k)
        heldSetting[base, k] = sortedMedian(v, numPositions[name])
        continue }
      each[name] = 0
      for (p = 1; p <= numPositions[name]; ++p) if (v[p] > each[name]) each[name] = v[p]
      sweepMedian[name] = sortedMedian(v, numPositions[name])
      if (each[name] > worst[part[1]]) { worst[part[1]] = each[name]; worstParam[part[1]] = part[2] } }
    for (i = 1; i <= numNames; ++i) {
      name = names[i]; split(name, part, "|")
      # Each block of a discrete sweep beside the dearer setting either side of its last change (one
      # not held, that of the defaults, is the steady run).
      if ((name in each) && (name in discrete)) {
        held[name] = 0
        for (p = 1; p <= numPositions[name]; ++p) {
          at = positions[name, p]; rest = steadyMedian[part[1]]
          if (((name, settingAt[at]) in heldSetting) && heldSetting[name, settingAt[at]] > rest) rest = heldSetting[name, settingAt[at]]
          if (((name, settingBefore[at]) in heldSetting) && heldSetting[name, settingBefore[at]] > rest) rest = heldSetting[name, settingBefore[at]]
          if (rest > 0 && least[at] / rest > held[name]) held[name] = least[at] / rest }
        if (held[name] > worstHeld[part[1]]) { worstHeld[part[1]] = held[name]; worstHeldParam[part[1]] = part[2] }
        continue }
      if (!(name in each) || !(heldMedian[name] > 0)) continue
      held[name] = each[name] / (heldMedian[name] > steadyMedian[part[1]] ? heldMedian[name] : steadyMedian[part[1]])
      if (held[name] > worstHeld[part[1]]) { worstHeld[part[1]] = held[name]; worstHeldParam[part[1]] = part[2] } }
    printf "%-22s %14s %14s %14s %8s  %-28s %14s %14s %8s  %8s %-28s\n", "product/size", "steady median", "steady max", "worst",
      "ratio", "parameter", "single median", "single worst", "ratio", "held", "parameter"
    for (k in order) list[order[k]] = k
    for (i = 1; i <= keys; ++i) {
      k = list[i]; med = steadyMedian[k]; fmed = firstMedian[k]
      printf "%-22s %14.0f %14.0f %14.0f %8.1f  %-28s %14.0f %14.0f %8.1f  %8.1f %-28s\n", k, med, steadyMax[k], worst[k],
        (med > 0 ? worst[k] / med : 0), worstParam[k], fmed, firstWorst[k], (fmed > 0 ? firstWorst[k] / fmed : 0),
        worstHeld[k], worstHeldParam[k] }
    if (table != "")
      for (i = 1; i <= numNames; ++i) {
        split(names[i], part, "|")
        if (part[2] == "steady" || !(names[i] in each)) continue
        printf "%-22s %-28s %14.0f %8.1fx steady median %8.1fx sweep median %8.1fx held\n", part[1], part[2], each[names[i]],
          (steadyMedian[part[1]] > 0 ? each[names[i]] / steadyMedian[part[1]] : 0),
          (sweepMedian[names[i]] > 0 ? each[names[i]] / sweepMedian[names[i]] : 0), held[names[i]] }
  }'
