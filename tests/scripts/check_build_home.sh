#!/usr/bin/env bash
# Runs the build's own step that writes an LV2 plug-in's description (JUCE's LV2 helper loading the
# freshly linked plug-in), exactly as the build runs it, over a copy of the bundle, with HOME and the
# XDG folders pointed at a scratch home as a user's would be: the helper must write the description,
# the plug-in what it writes as it loads into the build's own home, and nothing may land in the
# scratch home.
#   check_build_home.sh <ninja> <build folder> <LV2 target> <its library> <the build's home>
set -u
ninja=$1 build=$2 target=$3 library=$4 build_home=$5
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The link command with its post-build steps, one step a line: the one that runs the helper.
step=$("$ninja" -C "$build" -t commands "$target" | tail -1 | sed 's/ && /\n/g' | grep -F juce_lv2_helper |
  grep -F "\"$library\"" | head -1)
if [ -z "$step" ]; then
  echo "FAILED: no build step runs juce_lv2_helper on $library"
  exit 1
fi

bundle=$(dirname "$library")
cp -R "$bundle" "$scratch/copy.lv2"
rm -f "$scratch/copy.lv2"/*.ttl
copy="$scratch/copy.lv2/$(basename "$library")"
step=${step//"\"$library\""/"\"$copy\""}
# What the plug-in writes as it loads (its settings, its preset folder) lands in the build's home.
rm -rf "$build_home"
mkdir -p "$build_home"

mkdir -p "$scratch/home"
if ! env -i PATH="$PATH" HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" \
  XDG_DATA_HOME="$scratch/home/.local/share" XDG_CACHE_HOME="$scratch/home/.cache" sh -c "$step"; then
  echo "FAILED: the step did not run: $step"
  exit 1
fi

failures=0
[ -f "$scratch/copy.lv2/manifest.ttl" ] || { echo "FAILED: the helper wrote no description"; failures=1; }
[ -n "$(find "$build_home" -mindepth 1 | head -1)" ] ||
  { echo "FAILED: the plug-in wrote nothing into the build's home ($build_home)"; failures=1; }
touched=$(find "$scratch/home" -mindepth 1 | head -5)
if [ -n "$touched" ]; then
  echo "FAILED: the build step wrote into the user's home:"
  echo "$touched"
  failures=1
fi
[ "$failures" -eq 0 ] || exit 1
echo "The LV2 helper step wrote its description and left the home alone"
