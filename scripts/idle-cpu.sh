#!/usr/bin/env bash
# Measures what each standalone program costs at rest: it starts the program, lets it settle, and
# reads the CPU time the process (every thread) spent over a span from /proc/<pid>/stat (utime +
# stime), printed as a share of one core beside the machine's load, and how often its threads woke
# (their voluntary context switches), which a loaded machine does not change. Keep the pointer off
# the windows and play nothing while it runs.
#
#   scripts/idle-cpu.sh                       every installed program (KORVO_BIN_DIR or ~/.local/bin)
#   scripts/idle-cpu.sh --seconds 60 "build/plugins/products/tone/KorvoTone_artefacts/Release/Standalone/Korvo Tone"
#
# Options: --seconds N (the span measured, 30 by default), --settle N (seconds between the start and
# the span, 5 by default), --own-settings (use the user's settings; by default each program starts
# with fresh settings in a temporary folder, so every run measures the same state).
set -euo pipefail

seconds=30
settle=5
ownSettings=0
programs=()

while [ $# -gt 0 ]; do
  case "$1" in
    --seconds) seconds="$2"; shift 2 ;;
    --settle) settle="$2"; shift 2 ;;
    --own-settings) ownSettings=1; shift ;;
    -h | --help) sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
    -*) echo "unknown option: $1" >&2; exit 2 ;;
    *) programs+=("$1"); shift ;;
  esac
done

if [ ${#programs[@]} -eq 0 ]; then
  binDir="${KORVO_BIN_DIR:-$HOME/.local/bin}"
  # Every program the install put there, whatever the products are ("Korvo <name>").
  for program in "$binDir/Korvo "*; do
    [ -f "$program" ] && [ -x "$program" ] && programs+=("$program")
  done
  if [ ${#programs[@]} -eq 0 ]; then
    echo "no standalone program installed in $binDir; name the programs to measure" >&2
    exit 1
  fi
fi

if [ -z "${DISPLAY:-}" ]; then
  echo "DISPLAY is not set: the programs need a display (tests/x11/with-xvfb.sh gives a private one)" >&2
  exit 1
fi

ticksPerSecond=$(getconf CLK_TCK)
scratch=$(mktemp -d "${TMPDIR:-/tmp}/korvo-idle-cpu-XXXXXX")
pid=
cleanup() {
  if [ -n "$pid" ]; then
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT

# utime + stime of the whole process, in clock ticks (fields 14 and 15; the name in field 2 may hold
# spaces, so fields are counted after its closing parenthesis).
cpuTicks() { sed 's/.*) //' "/proc/$1/stat" | awk '{ print $12 + $13 }'; }
# The voluntary context switches of the process's threads so far: each is a thread going to sleep,
# once per wake-up.
wakeUps() { cat /proc/"$1"/task/*/status 2>/dev/null | awk '/^voluntary_ctxt_switches/ { n += $2 } END { print n + 0 }'; }

echo "cores: $(nproc) of $(getconf _NPROCESSORS_ONLN); span ${seconds} s after ${settle} s to settle"
for program in "${programs[@]}"; do
  home="$scratch/$(basename "$program" | tr ' ' '-')"
  mkdir -p "$home/config" "$home/data"
  if [ "$ownSettings" -eq 1 ]; then
    "$program" >"$scratch/log" 2>&1 &
  else
    XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" "$program" >"$scratch/log" 2>&1 &
  fi
  pid=$!
  sleep "$settle"
  if ! kill -0 "$pid" 2>/dev/null; then
    echo "$(basename "$program"): ended before the span; its output:" >&2
    cat "$scratch/log" >&2
    pid=
    continue
  fi

  read -r loadBefore _ </proc/loadavg
  before=$(cpuTicks "$pid")
  wokeBefore=$(wakeUps "$pid")
  sleep "$seconds"
  after=$(cpuTicks "$pid")
  wokeAfter=$(wakeUps "$pid")
  read -r loadAfter _ </proc/loadavg

  awk -v name="$(basename "$program")" -v ticks="$((after - before))" -v hz="$ticksPerSecond" \
    -v span="$seconds" -v l0="$loadBefore" -v l1="$loadAfter" -v woke="$((wokeAfter - wokeBefore))" \
    'BEGIN { printf "%-16s %5.2f %% of a core, %5.1f wake-ups/s (%d ticks in %d s; load %s -> %s)\n", name, 100 * ticks / hz / span, woke / span, ticks, span, l0, l1 }'

  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
done
