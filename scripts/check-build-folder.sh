#!/usr/bin/env bash
# Stops with what to do when a build folder holds something this user cannot write: a folder made
# by a run as root (sudo scripts/install.sh) fails a later run as oneself half-way through, with
# ninja's "Error writing to build log: Permission denied".
#   scripts/check-build-folder.sh <build folder>...
set -euo pipefail
cd "$(dirname "$0")/.."

for folder in "$@"; do
  [ -e "$folder" ] || continue
  blocked=$(find "$folder" ! -writable -print -quit 2>/dev/null || true)
  [ -n "$blocked" ] || continue
  owner=$(stat -c %U "$blocked" 2>/dev/null || echo "another user")
  cat >&2 <<MESSAGE
$PWD/$folder was built by $owner, and you ($(id -un)) cannot write to it
(for example $blocked).
Run scripts/install.sh and scripts/test.sh as yourself, without sudo: they ask for sudo themselves
when they install packages. To go on as yourself, give the folder back to you:
  sudo chown -R $(id -un): "$PWD/$folder"
or delete it and build again:
  sudo rm -rf "$PWD/$folder"
MESSAGE
  exit 1
done
