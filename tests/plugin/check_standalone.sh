#!/usr/bin/env bash
# Runs a product's standalone program as a user would on a machine without a display: --help and
# --version answer, a plain start says that a display is needed and fails, and none of them
# crashes or writes a settings file.
#   check_standalone.sh <program> <product name> <version>
set -u
program=$1 name=$2 version=$3
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT

failures=0
# expect <exit status> <text the output must contain> <DISPLAY value, "-" for unset> <arguments...>
expect() {
  local status=$1 text=$2 display=$3
  shift 3
  local environment=(env -u DISPLAY -u WAYLAND_DISPLAY HOME="$home" XDG_CONFIG_HOME="$home/config")
  [ "$display" = "-" ] || environment+=(DISPLAY="$display")
  local output actual
  output=$("${environment[@]}" "$program" "$@" 2>&1)
  actual=$?
  if [ "$actual" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: \"$name\" $* with DISPLAY=$display: exit $actual (expected $status), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 "$name $version" - --version
expect 0 "Usage: \"$name\" [--help | --version]" - --help
expect 0 "$home/config/Tesk Audio/$name/$name Standalone.settings" - --help
expect 1 "$name needs a graphical display, and DISPLAY is not set." -
# A display no server answers.
expect 1 "$name needs a graphical display, and the display \"unix:65535\" could not be opened." unix:65535

if [ -n "$(find "$home" -type f)" ]; then
  echo "FAILED: files written without a window:"
  find "$home" -type f
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
