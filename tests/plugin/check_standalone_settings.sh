#!/usr/bin/env bash
# Starts a product's standalone program with a settings file built to crash, hang or block it, at its
# own place and at the place earlier builds kept it, and with files as Korvo Pro 1.0.4 (JUCE's
# PropertiesFile) wrote them. Every start must show the program's window and end cleanly when
# interrupted; a refused file must be kept as it was, named on standard error and in a message box;
# a file that is read must keep what it holds. Run on a private X server (with-xvfb.sh).
#   check_standalone_settings.sh <program> <product name> <file Korvo Pro 1.0.4 wrote>
set -u
. "$(dirname "$0")/../scripts/needs.sh"
needs xwininfo
program=$1 name=$2 fixture=$3
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill -KILL "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# In tenths of a second: far beyond a start or an end on a busy machine, so only a hang reaches it.
limit=1200

# The shapes, each written to standard output.
nested() {
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>'
  yes '<a>' | head -n 100000 | tr -d '\n'
  printf '</PROPERTIES>'
}
# JUCE's reader takes BC as "<" and BE as ">"; read as UTF-8 they are text, beside a value kept.
markup_not_utf8() {
  printf '<PROPERTIES><VALUE name="shouldMuteInput" val="0"/>'
  yes $'\xbc\x6e\xbe' | head -n 30000 | tr -d '\n'
  printf '</PROPERTIES>'
}
lone_continuation() { printf '<PROPERTIES><VALUE name="shouldMuteInput" val="0"/><VALUE name="zz\xa3\xa6"/></PROPERTIES>'; }
# The audio set-up, which the window hands to JUCE's XML parser, in the library's binary layout.
deep_audio_setup() {
  printf 'PROP\x01\x00\x00\x00audioSetup\x00'
  yes '<a>' | head -n 100000 | tr -d '\n'
  printf '\x00'
}
# The fixture placed away from the screen, so that the window's place changes and the file is written.
as_written() { sed -E 's/(name="window[XY]" val=")[0-9]+/\15000/' "$fixture"; }

# Whether a top-level window of this title is shown.
shown() {
  local id
  id=$(xwininfo -root -children 2>/dev/null | grep -F "\"$1\"" | head -1 | awk '{print $1}')
  [ -n "$id" ] && xwininfo -id "$id" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# The file without the window's place, which the program writes anew.
without_place() { grep -av 'name="window[XY]"' "$1"; }

failures=0
fail() {
  echo "FAILED: \"$name\" with $why: $1"
  [ -s "$work/stderr" ] && sed 's/^/  stderr: /' "$work/stderr"
  failures=$((failures + 1))
}

# Each row: where the file is (current or former), its shape (a function above, or fifo), what the
# program does with it (refused or read), and why the row is here.
rows=(
  "current|nested|refused|100,000 nested elements (crashed it)"
  "current|markup_not_utf8|read|the bytes BC 6E BE 30,000 times (crashed it)"
  "current|lone_continuation|read|lone UTF-8 continuation bytes in a value's name (hung it)"
  "current|fifo|refused|a FIFO in the file's place (blocked it)"
  "current|deep_audio_setup|refused|an audio set-up nested 100,000 deep in the binary layout (crashed it)"
  "former|nested|refused|100,000 nested elements at the former place (moved in, then crashed it)"
  "former|fifo|refused|a FIFO at the former place (moved in, then blocked it)"
  "current|as_written|read|a file as Korvo Pro 1.0.4 wrote it"
  "former|as_written|read|a file as Korvo Pro 1.0.4 wrote it at the former place"
)

for row in "${rows[@]}"; do
  IFS='|' read -r place shape expected why <<<"$row"
  home="$work/home"
  rm -rf "$home"
  current="$home/config/Tesk Audio/$name/$name Standalone.settings"
  former="$home/.config/$name.settings"
  planted=$current
  [ "$place" = former ] && planted=$former
  mkdir -p "$(dirname "$planted")"
  if [ "$shape" = fifo ]; then
    mkfifo "$planted"
  else
    "$shape" >"$planted"
    cp "$planted" "$work/planted"
  fi

  env HOME="$home" XDG_CONFIG_HOME="$home/config" "$program" >/dev/null 2>"$work/stderr" &
  pid=$!
  started=
  for _ in $(seq "$limit"); do
    if shown "$name" && { [ "$expected" = read ] || shown "Settings not read"; }; then
      started=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done

  # Interrupted as at a terminal, the program ends as it does when closed: it saves its settings.
  [ -n "$started" ] && kill -INT "$pid" 2>/dev/null
  for _ in $(seq "$limit"); do
    [ -n "$started" ] && kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$pid" 2>/dev/null; then
    kill -KILL "$pid"
    wait "$pid"
    status=hung
  else
    wait "$pid"
    status=$?
  fi
  pid=

  failed_before=$failures
  if [ -z "$started" ]; then
    fail "showed no window$([ "$expected" = refused ] && echo " or no message box") (status $status)"
    continue
  fi
  [ "$status" = 0 ] || fail "ended with status $status when interrupted"

  if [ "$expected" = refused ]; then
    if [ "$shape" = fifo ]; then
      [ -p "$planted" ] || fail "the FIFO is gone"
    else
      cmp -s "$planted" "$work/planted" || fail "the file was not kept as it was"
    fi
    grep -qF "The settings file $planted was not read" "$work/stderr" && grep -qF "is kept as it is" "$work/stderr" ||
      fail "standard error does not say which file was kept"
  else
    [ -f "$current" ] || { fail "no settings file at $current"; continue; }
    grep -qF "The settings file" "$work/stderr" && fail "a file that is read was reported"
    [ "$place" = former ] && [ -e "$former" ] && fail "the file was not moved from the former place"
    case $shape in
    as_written)
      cmp -s <(without_place "$current") <(without_place "$fixture") ||
        fail "what the file holds besides the window's place was not written back as JUCE wrote it"
      ;;
    *)
      grep -qF '<VALUE name="shouldMuteInput" val="0"/>' "$current" || fail "the muted-input choice was lost"
      ;;
    esac
  fi
  [ "$failures" -eq "$failed_before" ] && echo "ok: $why"
done

[ "$failures" -eq 0 ]
