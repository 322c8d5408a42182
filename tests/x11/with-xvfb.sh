#!/bin/sh
# Runs a command on a private X server: Xvfb picks a free display itself (-displayfd), so any number
# of these can start at once without racing for a display number, and the server ends with the
# command, however the command ends.
set -eu

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvo-xvfb-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    kill "$server" 2>/dev/null || true
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# Xvfb writes the display number to the pipe once it accepts connections; reading the pipe waits
# for exactly that (or for its end, if the server could not start).
mkfifo "$dir/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$dir/display" 2>"$dir/server.log" &
server=$!

if ! read -r number <"$dir/display"; then
  echo "with-xvfb.sh: Xvfb did not start:" >&2
  cat "$dir/server.log" >&2
  exit 1
fi

DISPLAY=":$number" "$@"
