#!/bin/sh
# Runs a command on a private X server that ends with the command, however the command ends. The
# display number is drawn from a high range and retried when taken: Xvfb's own choice (the lowest
# free number) would be :0, where headless programs that find no DISPLAY look for a server.
set -eu
. "$(dirname "$0")/../scripts/needs.sh"
needs Xvfb

dir=$(mktemp -d "${TMPDIR:-/tmp}/korvo-xvfb-XXXXXX")
server=
cleanup() {
  if [ -n "$server" ]; then
    # Xvfb loses a TERM that lands just before it waits for its clients, and with none left it then
    # waits for ever: the TERM is sent again until the server has ended (a zombie, reaped below).
    tries=0
    while kill "$server" 2>/dev/null && ! grep -q '^State:[[:space:]]*Z' "/proc/$server/status" 2>/dev/null; do
      tries=$((tries + 1))
      if [ "$tries" -gt 200 ]; then
        kill -KILL "$server" 2>/dev/null || true
        break
      fi
      sleep 0.05
    done
    wait "$server" 2>/dev/null || true
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# The screen's size and depth: KORVO_XVFB_SCREEN when set (a 2x editor needs more than the default).
screen=${KORVO_XVFB_SCREEN:-1280x1024x24}

# Xvfb writes the display number to the pipe once it accepts connections; reading the pipe waits
# for exactly that, or for its end when the number was taken or the server could not start.
start_server() {
  rm -f "$dir/display"
  mkfifo "$dir/display"
  Xvfb ":$1" -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" \
    2>"$dir/server.log" &
  server=$!
  if read -r number <"$dir/display"; then
    return 0
  fi
  wait "$server" 2>/dev/null || true
  server=
  return 1
}

seed=$$
number=
attempt=0
while [ -z "$number" ]; do
  attempt=$((attempt + 1))
  if [ "$attempt" -gt 50 ]; then
    echo "with-xvfb.sh: Xvfb did not start:" >&2
    cat "$dir/server.log" >&2
    exit 1
  fi
  seed=$(((seed * 1103515245 + 12345) % 2147483648))
  start_server $((1000 + seed % 30000)) || true
done

DISPLAY=":$number" "$@"
