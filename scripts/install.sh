#!/usr/bin/env bash
# Builds every plug-in and installs it for the current user: VST3 in ~/.vst3, LV2 in ~/.lv2,
# the standalone programs in ~/.local/bin. Prints what it copied and how many were up to date; fails
# when the build declares no plug-in. A first run on a fresh machine installs packages for a few
# minutes, then builds for 13 to 45 minutes on two cores (idle to heavily shared machine); later runs
# rebuild only what changed and copy only the bundles that changed. Run it as yourself: it uses sudo
# only to install packages.
set -euo pipefail
cd "$(dirname "$0")/.."

# Under sudo the plug-ins would land in root's home, where the user's hosts never look.
. scripts/refuse-sudo.sh
refuse_sudo scripts/install.sh "it installs the plug-ins for the user who runs it, and asks for sudo
itself when it installs Debian packages."
if [ "$(id -u)" -eq 0 ]; then
  echo "Installing for root, into $HOME: hosts run by other users will not find these plug-ins."
fi

build=build/plugins
scripts/check-build-folder.sh "$build"
scripts/setup.sh

# Configured once; later builds re-run CMake by themselves when a CMake file changed.
if [ ! -f "$build/build.ninja" ]; then
  echo "Configuring the build in $build"
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=OFF >/dev/null
fi

# The long build is the one with a plug-in the build declares still missing: a new build folder, or
# a first build cut short. (Ninja's dry run cannot tell: the build re-checks its source folders first,
# which a dry run counts as work every time.)
plugin_missing() {
  local built
  [ -f "$build/install-manifest.txt" ] || return 0
  while IFS=$'\t' read -r _ built; do
    [ -e "$built" ] || return 0
  done <"$build/install-manifest.txt"
  return 1
}
if plugin_missing; then
  echo "Building the plug-ins (ninja shows [done/total]; the first time 13 to 45 minutes on two cores)"
else
  echo "Building what changed since the last build (ninja says \"no work to do\" when nothing did)"
fi
cmake --build "$build"

scripts/install-files.sh "$build/install-manifest.txt"
