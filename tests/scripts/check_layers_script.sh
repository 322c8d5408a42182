#!/usr/bin/env bash
# Runs check_layers.py on scratch trees: an include of a layer above or beside, in any include form and
# any C or C++ file, fails it and is named; includes of the same layer or one below pass.
#   check_layers_script.sh <python> <source dir>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_layers.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# tree <name> <file>=<line>...: a scratch tree whose every layer has a header, plus the given lines.
tree() {
  local dir=$scratch/$1 file
  shift
  for layer in bridge dsp framework modules ui editor products/single products/comp products/max \
    tools/nodeviews tools/pictures bridge/lv2 tests/support; do
    mkdir -p "$dir/$layer"
    echo '#pragma once' > "$dir/$layer/Base.h"
  done
  for entry in "$@"; do
    file=$dir/${entry%%=*}
    mkdir -p "$(dirname "$file")"
    echo "${entry#*=}" >> "$file"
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

expect 0 "0 includes from a layer above or beside" "each layer including itself and the layers below passes" "$(tree below \
  'framework/A.cpp=#include "dsp/Base.h"' 'modules/A.cpp=#include "framework/Base.h"' \
  'ui/A.cpp=#include "framework/Base.h"' 'editor/A.cpp=#include "modules/Base.h"' \
  'editor/B.cpp=#include "ui/Base.h"' 'products/single/A.cpp=#include "editor/Base.h"' 'ui/B.h=#include "Base.h"' \
  'products/comp/A.cpp=#include "products/single/Base.h"' 'products/comp/B.cpp=#include "Base.h"' \
  'products/max/A.h=#include <products/max/Base.h>' 'tools/nodeviews/A.cpp=#include "dsp/Base.h"' \
  'tools/pictures/A.cpp=#include <ui/Base.h>' 'dsp/B.h=#include "bridge/Base.h"' \
  'dsp/C.h=#include <vector>' 'ui/C.h=#include <juce_gui_basics/juce_gui_basics.h>' \
  'bridge/lv2/A.cpp=#include "products/single/Base.h"' 'bridge/lv2/B.cpp=#include "../Base.h"')"
# expect_wrong <text the output must contain> <why> <file>=<line>: one planted include that fails.
expect_wrong() {
  planted=$((planted + 1))
  expect 1 "$1" "$2" "$(tree "case$planted" "$3")"
}
planted=0
expect_wrong "dsp/A.cpp:1: dsp includes ui" "the nodes including the UI fail" 'dsp/A.cpp=#include "ui/Base.h"'
expect_wrong "framework/A.h:1: framework includes modules" "the framework including a module fails" \
  'framework/A.h=#include "modules/Base.h"'
expect_wrong "ui/A.cpp:1: ui includes editor" "an include by a path from the including folder counts" \
  'ui/A.cpp=#include "../editor/Base.h"'
expect_wrong "dsp/A.cpp:1: dsp includes ui" "an include in angle brackets, found from the root, counts" \
  'dsp/A.cpp=#include <ui/Base.h>'
expect_wrong "dsp/A.cpp:1: dsp includes ui" "an include written with blanks after the hash counts" \
  'dsp/A.cpp=#  include  "ui/Base.h"'
expect_wrong "editor/A.cpp:1: editor includes products/single" "the editor framework including a product fails" \
  'editor/A.cpp=#include "products/single/Base.h"'
expect_wrong "dsp/A.h:1: dsp includes tools/nodeviews" "the nodes including a tool fail" \
  'dsp/A.h=#include "tools/nodeviews/Base.h"'
expect_wrong "ui/A.h:1: ui includes tests" "product code including the tests fails" \
  'ui/A.h=#include "tests/support/Base.h"'
expect_wrong "products/single/A.cpp:1: products/single includes products/comp" \
  "what the products share including one product fails" 'products/single/A.cpp=#include "products/comp/Base.h"'
expect_wrong "products/comp/A.cpp:1: products/comp includes products/max" "one product including another fails" \
  'products/comp/A.cpp=#include "../max/Base.h"'
expect_wrong "tools/pictures/A.cpp:1: tools/pictures includes tools/nodeviews" "one tool including another fails" \
  'tools/pictures/A.cpp=#include "tools/nodeviews/Base.h"'
expect_wrong "dsp/A.hpp:1: dsp includes editor" "a .hpp file is read" 'dsp/A.hpp=#include "editor/Base.h"'
expect_wrong "modules/A.inc:1: modules includes ui" "an .inc file is read" 'modules/A.inc=#include "ui/Base.h"'
expect_wrong "extras/A.cpp: extras/ is in no layer" "code in a folder with no layer fails" \
  'extras/A.cpp=#include "dsp/Base.h"'
expect_wrong "bridge/A.h:1: bridge includes dsp" "a bridge on more than JUCE fails" 'bridge/A.h=#include "dsp/Base.h"'
expect_wrong "products/comp/A.cpp:1: products/comp includes bridge/lv2" "a plug-in entry included anywhere fails" \
  'products/comp/A.cpp=#include "bridge/lv2/Base.h"'
expect_wrong "bridge/A.h:1: bridge includes bridge/lv2" "a plug-in entry included by a path from beside it fails" \
  'bridge/A.h=#include "lv2/Base.h"'

if ((failures)); then
  exit 1
fi
echo "the layer check finds what it must"
