#!/usr/bin/env bash
# Installs the peer plug-ins the side-by-side benchmark compares our LV2 bundles with, from Debian:
# LSP's and x42's equalisers and Calf's plug-ins. Only the benchmark needs them; the install command
# never installs them. Safe to run again. Without root it uses sudo; with neither it says what to run.
set -euo pipefail

packages=(lsp-plugins-lv2 x42-plugins calf-plugins)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]})) || exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "Installing the peers needs root: apt-get install --no-install-recommends ${missing[*]}" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi
echo "Installing the benchmark's peer plug-ins: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update
"${sudo_cmd[@]}" apt-get install -y --no-install-recommends -o Dpkg::Progress-Fancy=0 "${missing[@]}"
