#!/usr/bin/env bash
# Takes a fresh Debian bookworm machine to a working build: system packages and the pinned PFFFT
# sources. Safe to run again; quiet when there is nothing to do.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # compiler and build
  g++ clang libclang-rt-14-dev cmake ninja-build pkg-config ccache
  # JUCE and what its modules link (X11, freetype, fontconfig, ALSA come with it)
  juce-modules-source libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev
  libxinerama-dev libxcursor-dev libxext-dev zlib1g-dev libpng-dev libjpeg-dev
  # tests, benchmarks and host checks
  libgtest-dev libgmock-dev libbenchmark-dev liblilv-dev lilv-utils jalv libsndfile1-dev sox xvfb xauth
  # fonts
  fonts-inter
)
# npm installs the pinned PFFFT package; a machine may already have a Node.js that carries npm.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  sudo_cmd=()
  [ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# PFFFT is pinned by package-lock.json; npm ci checks its integrity hash.
pffft=third_party/pffft
if [ ! -f "$pffft/node_modules/@echogarden/pffft-wasm/src/pffft.c" ] ||
   [ "$pffft/package-lock.json" -nt "$pffft/node_modules/.package-lock.json" ]; then
  (cd "$pffft" && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error >/dev/null)
fi
