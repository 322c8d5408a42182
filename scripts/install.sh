#!/usr/bin/env bash
# Builds every plug-in and installs it for the current user: VST3 in ~/.vst3, LV2 in ~/.lv2,
# the standalone programs in ~/.local/bin. Prints what it installed; fails when it installed
# nothing. A first run on a fresh machine installs packages for a few minutes, then builds for
# about 40 minutes on two cores; later runs rebuild only what changed and copy only the bundles
# that changed. Run it as yourself: it uses sudo only to install packages.
set -euo pipefail
cd "$(dirname "$0")/.."

build=build/plugins
scripts/check-build-folder.sh "$build"
scripts/setup.sh

# Configured once; later builds re-run CMake by themselves when a CMake file changed.
if [ ! -f "$build/build.ninja" ]; then
  echo "Configuring the build in $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=OFF >/dev/null
fi
echo "Building the plug-ins (ninja shows [done/total]; about 40 minutes on two cores the first time)"
cmake --build "$build"

scripts/install-files.sh "$build/install-manifest.txt"
