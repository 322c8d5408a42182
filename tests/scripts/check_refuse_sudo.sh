#!/usr/bin/env bash
# Runs scripts/install.sh and scripts/test.sh in a scratch tree as root (an `id` that says so) under
# sudo: each stops before anything else, saying to run it as oneself; as root itself, through sudo
# from root, or as a user sudo switched to, each goes on (to a build folder check that stops it here).
#   check_refuse_sudo.sh <source dir>
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$source_dir/scripts/install.sh" "$source_dir/scripts/test.sh" "$source_dir/scripts/refuse-sudo.sh" \
  "$scratch/tree/scripts/"
printf '#!/bin/sh\necho "went on"\nexit 3\n' >"$scratch/tree/scripts/check-build-folder.sh"
chmod +x "$scratch/tree/scripts/check-build-folder.sh"
# id -u answers KORVO_FAKE_UID; the rest of id as it is.
printf '#!/bin/sh\n[ "$1" = -u ] && { echo "$KORVO_FAKE_UID"; exit 0; }\nexec /usr/bin/id "$@"\n' >"$scratch/bin/id"
chmod +x "$scratch/bin/id"

failures=0
# expect <script> <uid> <SUDO_USER, "-" for unset> <exit status> <text the output must contain>
expect() {
  local script=$1 uid=$2 sudo_user=$3 status=$4 text=$5 output actual
  local environment=(env -u SUDO_USER PATH="$scratch/bin:$PATH" KORVO_FAKE_UID="$uid")
  [ "$sudo_user" = "-" ] || environment+=(SUDO_USER="$sudo_user")
  output=$("${environment[@]}" "$scratch/tree/scripts/$script" 2>&1)
  actual=$?
  if [ "$actual" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $script as uid $uid with SUDO_USER=$sudo_user: exit $actual (expected $status, \"$text\"), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

for script in install.sh test.sh; do
  expect "$script" 0 alice 1 "Run scripts/$script as yourself (alice), without sudo"
  expect "$script" 0 - 3 "went on"
  expect "$script" 0 root 3 "went on"
  expect "$script" 1000 alice 3 "went on"
done
expect install.sh 0 - 3 "Installing for root"

[ "$failures" -eq 0 ] || exit 1
echo "install.sh and test.sh refuse sudo, and run as root"
