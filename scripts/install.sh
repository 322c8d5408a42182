#!/usr/bin/env bash
# Builds every plug-in and installs it for the current user: VST3 in ~/.vst3, LV2 in ~/.lv2,
# the standalone programs in ~/.local/bin. Prints what it installed; fails when it installed
# nothing. A first run on a fresh machine installs packages for about 6 minutes, then builds for
# about 40 minutes on two cores; later runs rebuild only what changed.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

build=build/plugins
# Configured once; later builds re-run CMake by themselves when a CMake file changed.
if [ ! -f "$build/build.ninja" ]; then
  echo "Configuring the build in $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=OFF >/dev/null
fi
echo "Building the plug-ins (ninja shows [done/total]; about 40 minutes on two cores the first time)"
cmake --build "$build"

vst3_dir="${KORVO_VST3_DIR:-$HOME/.vst3}"
lv2_dir="${KORVO_LV2_DIR:-$HOME/.lv2}"
bin_dir="${KORVO_BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

installed=0
while IFS=$'\t' read -r kind artefact; do
  [ -n "$artefact" ] || continue
  case "$kind" in
    VST3) dest="$vst3_dir" ;;
    LV2) dest="$lv2_dir" ;;
    Standalone) dest="$bin_dir" ;;
    *) continue ;;
  esac
  [ -e "$artefact" ] || { echo "Built artefact missing: $artefact" >&2; exit 1; }
  rm -rf "${dest:?}/$(basename "$artefact")"
  cp -R "$artefact" "$dest/"
  echo "Installed $kind: $dest/$(basename "$artefact")"
  installed=$((installed + 1))
done < "$build/install-manifest.txt"

if [ "$installed" -eq 0 ]; then
  echo "Nothing was installed: the build declares no plug-in." >&2
  exit 1
fi
echo "Installed $installed files. Rescan plug-ins in your host to see them."
