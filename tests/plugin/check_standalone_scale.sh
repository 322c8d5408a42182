#!/usr/bin/env bash
# Starts a product's standalone program again and again on a 2x desktop (a window manager's work area
# on the root window, the scale in the GNOME settings that gsettings reads, no settings daemon) while
# every core is busy, and fails unless every start comes up at 2x: its window at least 1.5 times the
# editor's width. Run on a private X server large enough for the 2x window (with-xvfb.sh).
#   check_standalone_scale.sh <program> <window title> <editor width> [starts]
set -u
program=$1 title=$2 width=$3 starts=${4:-4}
# Without them every start would wait its full minute for a window it cannot see.
. "$(dirname "$0")/../scripts/needs.sh"
needs xwininfo xprop gsettings
home=$(mktemp -d)
spinners=()
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  for spinner in "${spinners[@]}"; do kill "$spinner" 2>/dev/null; done
  wait 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT

mkdir -p "$home/config/glib-2.0/settings"
printf '[org/gnome/desktop/interface]\nscaling-factor=uint32 2\n' >"$home/config/glib-2.0/settings/keyfile"
settings=(env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" GSETTINGS_BACKEND=keyfile)
if [ "$("${settings[@]}" gsettings get org.gnome.desktop.interface scaling-factor 2>/dev/null)" != "uint32 2" ]; then
  echo "gsettings or GNOME's interface schema (gsettings-desktop-schemas) is missing"
  exit 1
fi
screen=$(xwininfo -root | awk '/Width:/ {w = $2} /Height:/ {h = $2} END {print w ", " h}')
xprop -root -f _NET_WORKAREA 32c -set _NET_WORKAREA "0, 0, $screen"

for _ in $(seq "$(nproc)"); do
  sh -c 'while :; do :; done' &
  spinners+=($!)
done

# The width of the program's top-level window once it is wider than the small window JUCE shows
# first, or nothing.
window_width() {
  local id
  id=$(xwininfo -root -children 2>/dev/null | grep -F "\"$title\"" | head -1 | awk '{print $1}')
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | awk '/Width:/ {print $2}'
}

failures=0
for start in $(seq "$starts"); do
  "${settings[@]}" "$program" >/dev/null 2>&1 &
  pid=$!
  shown=
  for _ in $(seq 600); do
    shown=$(window_width)
    [ -n "$shown" ] && [ "$shown" -gt 300 ] && break
    shown=
    sleep 0.1
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  if [ -z "$shown" ]; then
    echo "FAILED: start $start of \"$title\" showed no window"
    failures=$((failures + 1))
  elif [ $((shown * 2)) -lt $((width * 3)) ]; then
    echo "FAILED: start $start of \"$title\" came up $shown pixels wide, not at 2x (the editor is $width wide)"
    failures=$((failures + 1))
  else
    echo "start $start: $shown pixels wide"
  fi
done
exit $((failures > 0))
