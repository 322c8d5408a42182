#!/usr/bin/env bash
# Runs check_layers.py on scratch trees: an include of a layer above, by its path from the root or
# from the including folder, fails it and is named; includes of the same layer or one below pass.
#   check_layers_script.sh <python> <source dir>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_layers.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# tree <name> <file>=<line>...: a scratch tree whose every layer has a header, plus the given lines.
tree() {
  local dir=$scratch/$1
  shift
  for layer in bridge dsp framework modules ui editor products bridge/lv2; do
    mkdir -p "$dir/$layer"
    echo '#pragma once' > "$dir/$layer/Base.h"
  done
  for entry in "$@"; do
    echo "${entry#*=}" >> "$dir/${entry%%=*}"
  done
  echo "$dir"
}
# expect <exit status> <text the output must contain> <why> <tree>
expect() {
  local status=$1 text=$2 why=$3 dir=$4 output actual
  output=$("$python" "$check" "$dir" 2>&1)
  actual=$?
  if [[ $actual -ne $status || "$output" != *"$text"* ]]; then
    echo "FAIL: $why (status $actual, expected $status; wanted \"$text\")"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 "0 includes from a layer above" "each layer including itself and the layers below passes" "$(tree below \
  'framework/A.cpp=#include "dsp/Base.h"' 'modules/A.cpp=#include "framework/Base.h"' \
  'ui/A.cpp=#include "framework/Base.h"' 'editor/A.cpp=#include "modules/Base.h"' \
  'editor/B.cpp=#include "ui/Base.h"' 'products/A.cpp=#include "editor/Base.h"' 'ui/B.h=#include "Base.h"' \
  'dsp/B.h=#include "bridge/Base.h"' 'bridge/lv2/A.cpp=#include "products/Base.h"' \
  'bridge/lv2/B.cpp=#include "../Base.h"')"
expect 1 "dsp/A.cpp:1: dsp includes ui" "the nodes including the UI fail" "$(tree nodes 'dsp/A.cpp=#include "ui/Base.h"')"
expect 1 "framework/A.h:1: framework includes modules" "the framework including a module fails" \
  "$(tree framework 'framework/A.h=#include "modules/Base.h"')"
expect 1 "ui/A.cpp:1: ui includes editor" "an include by a path from the including folder counts" \
  "$(tree relative 'ui/A.cpp=#include "../editor/Base.h"')"
expect 1 "editor/A.cpp:1: editor includes products" "the editor framework including a product fails" \
  "$(tree editor 'editor/A.cpp=#include "products/Base.h"')"
expect 1 "bridge/A.h:1: bridge includes dsp" "a bridge on more than JUCE fails" \
  "$(tree bridge 'bridge/A.h=#include "dsp/Base.h"')"
expect 1 "products/A.cpp:1: products includes bridge entry" "a plug-in entry included anywhere fails" \
  "$(tree entry 'products/A.cpp=#include "bridge/lv2/Base.h"')"
expect 1 "bridge/A.h:1: bridge includes bridge entry" "a plug-in entry included by a path from beside it fails" \
  "$(tree entry_beside 'bridge/A.h=#include "lv2/Base.h"')"

if ((failures)); then
  exit 1
fi
echo "the layer check finds what it must"
