#!/usr/bin/env bash
# Copies the built plug-ins a build's install manifest lists (one "<kind>\t<path>" a line) into the
# current user's folders: VST3 to ~/.vst3, LV2 to ~/.lv2, the standalone programs to ~/.local/bin
# (KORVO_VST3_DIR, KORVO_LV2_DIR, KORVO_BIN_DIR choose others). A bundle installed already and
# unchanged is not copied again. Ends with what it copied and what was up to date ("Installed 0 files,
# 21 up to date"); fails when the manifest names nothing to install.
#   scripts/install-files.sh <build folder>/install-manifest.txt
set -euo pipefail
manifest=${1:?usage: $0 <install-manifest.txt>}

vst3_dir="${KORVO_VST3_DIR:-$HOME/.vst3}"
lv2_dir="${KORVO_LV2_DIR:-$HOME/.lv2}"
bin_dir="${KORVO_BIN_DIR:-$HOME/.local/bin}"
mkdir -p "$vst3_dir" "$lv2_dir" "$bin_dir"

# A listing of everything under each bundle, each file with its size and time: the same listing
# means the same bundle, as each copy keeps the built files' times. One find over every built bundle
# and one over every installed one (a process per bundle cost seconds on a busy machine).
declare -A listings=()
list_bundles() {
  local line
  while IFS= read -r line; do
    listings[${line%%$'\t'*}]+="${line#*$'\t'}"$'\n'
  done < <(find "$@" -type d -printf '%H\t%P\td\n' -o -printf '%H\t%P\t%y\t%s\t%T@\t%l\n' 2>/dev/null | LC_ALL=C sort)
}

# A changed bundle is copied beside the installed one first and then put in its place, so a failed
# copy leaves the installed bundle as it was and never half a bundle; a host sees the old bundle or
# the new one.
staging=""
retired=""
cleanup() {
  [ -z "$staging" ] || rm -rf "$staging"
  [ -z "$retired" ] || rm -rf "$retired"
}
trap cleanup EXIT

# Each line of the manifest with the folder its kind goes to: "<kind>\t<artefact>\t<folder>".
entries=()
while IFS=$'\t' read -r kind artefact; do
  case "$kind" in
    VST3) dest="$vst3_dir" ;;
    LV2) dest="$lv2_dir" ;;
    Standalone) dest="$bin_dir" ;;
    *) continue ;;
  esac
  [ -n "$artefact" ] && entries+=("$kind"$'\t'"$artefact"$'\t'"$dest")
done < "$manifest"

bundles=()
for entry in "${entries[@]}"; do
  IFS=$'\t' read -r kind artefact dest <<<"$entry"
  bundles+=("$artefact" "$dest/${artefact##*/}")
done
((${#bundles[@]} == 0)) || list_bundles "${bundles[@]}"

copied=0
unchanged=0
for entry in "${entries[@]}"; do
  IFS=$'\t' read -r kind artefact dest <<<"$entry"
  [ -e "$artefact" ] || { echo "Built artefact missing: $artefact" >&2; exit 1; }
  name=${artefact##*/}
  target="$dest/$name"

  if [ -e "$target" ] && [ "${listings[$artefact]:-}" = "${listings[$target]:-}" ]; then
    unchanged=$((unchanged + 1))
    continue
  fi

  staging=$(mktemp -d "$dest/.$name.installing-XXXXXX")
  cp -R --preserve=mode,timestamps "$artefact" "$staging/$name"
  if [ -d "$target" ] && [ ! -L "$target" ]; then
    retired=$(mktemp -d "$dest/.$name.replaced-XXXXXX")
    mv "$target" "$retired/"
  fi
  # A file (the standalone program) is replaced in one step; a running program keeps its old file.
  mv -f -T "$staging/$name" "$target"
  rm -rf "$staging" "$retired"
  staging=""
  retired=""
  echo "Installed $kind: $target"
  copied=$((copied + 1))
done

if ((${#entries[@]} == 0)); then
  echo "Nothing was installed: the build declares no plug-in." >&2
  exit 1
fi
files() { if (($1 == 1)); then echo "1 file"; else echo "$1 files"; fi; }
summary="Installed $(files "$copied")"
((unchanged == 0)) || summary+=", $unchanged up to date"
if ((copied > 0)); then
  echo "$summary. Rescan plug-ins in your host to see them."
else
  echo "$summary: nothing had changed."
fi
