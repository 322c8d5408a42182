#!/usr/bin/env bash
# Builds every plug-in and installs it for the current user: VST3 in ~/.vst3, LV2 in ~/.lv2,
# the standalone programs in ~/.local/bin.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/plugins
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=OFF >/dev/null
cmake --build "$build"

vst3_dir="${KORVO_VST3_DIR:-$HOME/.vst3}"
lv2_dir="${KORVO_LV2_DIR:-$HOME/.lv2}"
bin_dir="${KORVO_BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

while IFS=$'\t' read -r kind artefact; do
  [ -n "$artefact" ] || continue
  case "$kind" in
    VST3) dest="$vst3_dir" ;;
    LV2) dest="$lv2_dir" ;;
    Standalone) dest="$bin_dir" ;;
    *) continue ;;
  esac
  rm -rf "$dest/$(basename "$artefact")"
  cp -R "$artefact" "$dest/"
  echo "Installed $dest/$(basename "$artefact")"
done < "$build/install-manifest.txt"
