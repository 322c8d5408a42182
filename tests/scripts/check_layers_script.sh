#!/usr/bin/env bash
# Runs check_layers.py on two scratch trees, each configured and built as the real one is: in one,
# every include of a layer above or beside, in any shape the compiler reads, fails and is named; in
# the other, includes of the same layer or one below, of libraries from outside the tree and of
# generated headers pass, and so does what the compiler does not read.
#   check_layers_script.sh <python> <source dir> <cmake> <generator> <make program> <c++ compiler>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_layers.py"
cmake=$3
generator=$4
make_program=$5
compiler=$6
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# A library from outside the tree, as JUCE is.
mkdir -p "$scratch/outside/juce_gui_basics"
echo '#pragma once' > "$scratch/outside/juce_gui_basics/juce_gui_basics.h"
# A folder of code out of the tree that a layer links to.
mkdir -p "$scratch/elsewhere"
echo '#include "editor/Base.h"' > "$scratch/elsewhere/Extra.h"

# tree <name> <file>=<text>...: a scratch tree whose every layer has a header, plus the given files;
# every .cpp of a layer's folder but those under unbuilt/ is compiled.
tree() {
  local dir=$scratch/$1 file
  shift
  for layer in bridge dsp framework modules ui editor products/single products/comp products/max \
    tools/nodeviews tools/pictures bridge/lv2 tests/support third_party/lib; do
    mkdir -p "$dir/$layer"
    # Each differs: GCC takes two headers under #pragma once of the same text and time for one.
    echo "#pragma once // $layer" > "$dir/$layer/Base.h"
  done
  for entry in "$@"; do
    file=$dir/${entry%%=*}
    mkdir -p "$(dirname "$file")"
    echo "${entry#*=}" >> "$file"
  done
  cat > "$dir/CMakeLists.txt" << EOF
cmake_minimum_required(VERSION 3.22)
project(layers CXX)
file(GLOB_RECURSE sources bridge/*.cpp dsp/*.cpp framework/*.cpp modules/*.cpp ui/*.cpp editor/*.cpp
     products/*.cpp tools/*.cpp)
list(FILTER sources EXCLUDE REGEX "/unbuilt/")
file(WRITE "\${CMAKE_BINARY_DIR}/generated/Generated.h" "#pragma once\n")
file(WRITE "\${CMAKE_BINARY_DIR}/generated/Generated.cpp" "#include \"editor/Base.h\"\n")
add_library(layers OBJECT \${sources} "\${CMAKE_BINARY_DIR}/generated/Generated.cpp")
target_include_directories(layers PRIVATE "\${CMAKE_SOURCE_DIR}" "\${CMAKE_BINARY_DIR}/generated")
target_include_directories(layers SYSTEM PRIVATE "$scratch/outside")
EOF
  echo "$dir"
}
# build <tree>: configures and builds the tree in its build/ folder.
build() {
  "$cmake" -S "$1" -B "$1/build" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" \
    -DCMAKE_CXX_COMPILER="$compiler" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON > "$1/configure.log" 2>&1 &&
    "$cmake" --build "$1/build" > "$1/build.log" 2>&1 || {
    echo "FAIL: the scratch tree $1 does not build"
    cat "$1/configure.log" "$1/build.log"
    exit 1
  }
}

failures=0
below=$(tree below \
  'framework/A.cpp=#include "dsp/Base.h"' 'modules/A.cpp=#include "framework/Base.h"' \
  'ui/A.cpp=#include "framework/Base.h"' 'editor/A.cpp=#include "modules/Base.h"' \
  'editor/B.cpp=#include "ui/Base.h"' 'products/single/A.cpp=#include "editor/Base.h"' 'ui/B.h=#include "Base.h"' \
  'products/comp/A.cpp=#include "products/single/Base.h"' 'products/comp/B.cpp=#include "Base.h"' \
  'products/max/A.h=#include <products/max/Base.h>' 'tools/nodeviews/A.cpp=#include "dsp/Base.h"' \
  'tools/pictures/A.cpp=#include <ui/Base.h>' 'dsp/B.h=#include "bridge/Base.h"' \
  'dsp/C.h=#include <vector>' 'ui/C.h=#include <juce_gui_basics/juce_gui_basics.h>' \
  'dsp/D.cpp=#include "third_party/lib/Base.h"' 'products/comp/C.cpp=#include "Generated.h"' \
  'bridge/lv2/A.cpp=#include "products/single/Base.h"' 'bridge/lv2/B.cpp=#include "../Base.h"' \
  $'dsp/Commented.cpp=/*\n#include "ui/Base.h"\n*/' $'dsp/Disabled.cpp=#if 0\n#include "ui/Base.h"\n#endif' \
  $'dsp/Raw.cpp=[[maybe_unused]] static const char* text = R"(\n#include "ui/Base.h"\n)";' \
  $'dsp/Quiet.h=/*\n#include "ui/Base.h"\n*/\n#if 0\n#include "ui/Base.h"\n#endif\nconst char* text = R"(\n#include "ui/Base.h"\n)";' \
  'build-other/CMakeCache.txt=' 'build-other/Generated.cpp=#include "ui/Base.h"')
build "$below"
output=$("$python" "$check" "$below" "$below/build" 2>&1)
if [[ $? -ne 0 || "$output" != *"0 includes from a layer above or beside"* ]]; then
  echo "FAIL: each layer including itself and the layers below, and what the compiler does not read, pass"
  echo "$output"
  failures=$((failures + 1))
fi

# wrong <text the output must contain> <why> [<file>=<text>...]: a planted include that fails.
expected=()
why=()
plants=()
wrong() {
  expected+=("$1")
  why+=("$2")
  shift 2
  plants+=("$@")
}
wrong "dsp/A.cpp: dsp includes ui: ui/Base.h" "the nodes including the UI fail" 'dsp/A.cpp=#include "ui/Base.h"'
wrong "framework/A.h: framework includes modules: modules/Base.h" "a header nothing reads is read alone" \
  'framework/A.h=#include "modules/Base.h"'
wrong "ui/A.cpp: ui includes editor: editor/Base.h" "an include by a path from the including folder counts" \
  'ui/A.cpp=#include "../editor/Base.h"'
wrong "dsp/Angle.cpp: dsp includes ui: ui/Base.h" "an include in angle brackets, found from the root, counts" \
  'dsp/Angle.cpp=#include <ui/Base.h>'
wrong "dsp/Blanks.cpp: dsp includes ui: ui/Base.h" "an include written with blanks after the hash counts" \
  'dsp/Blanks.cpp=#  include  "ui/Base.h"'
wrong "editor/A.cpp: editor includes products/single: products/single/Base.h" \
  "the editor framework including a product fails" 'editor/A.cpp=#include "products/single/Base.h"'
wrong "dsp/A.h: dsp includes tools/nodeviews: tools/nodeviews/Base.h" "the nodes including a tool fail" \
  'dsp/A.h=#include "tools/nodeviews/Base.h"'
wrong "ui/A.h: ui includes tests: tests/support/Base.h" "product code including the tests fails" \
  'ui/A.h=#include "tests/support/Base.h"'
wrong "products/single/A.cpp: products/single includes products/comp: products/comp/Base.h" \
  "what the products share including one product fails" 'products/single/A.cpp=#include "products/comp/Base.h"'
wrong "products/comp/A.cpp: products/comp includes products/max: products/max/Base.h" \
  "one product including another fails" 'products/comp/A.cpp=#include "../max/Base.h"'
wrong "tools/pictures/A.cpp: tools/pictures includes tools/nodeviews: tools/nodeviews/Base.h" \
  "one tool including another fails" 'tools/pictures/A.cpp=#include "tools/nodeviews/Base.h"'
wrong "dsp/A.hpp: dsp includes editor: editor/Base.h" "a .hpp file is read" 'dsp/A.hpp=#include "editor/Base.h"'
wrong "modules/A.inc: modules includes ui: ui/Base.h" "an .inc file is read" 'modules/A.inc=#include "ui/Base.h"'
wrong "extras/A.cpp: extras/ is in no layer" "code in a folder with no layer fails" \
  'extras/A.cpp=#include "dsp/Base.h"'
wrong "build-x/A.cpp: build-x/ is in no layer" "a top folder named build-something that no build made is code" \
  'build-x/A.cpp=#include "dsp/Base.h"'
wrong "bridge/A.h: bridge includes dsp: dsp/Base.h" "a bridge on more than JUCE fails" 'bridge/A.h=#include "dsp/Base.h"'
wrong "products/comp/D.cpp: products/comp includes bridge/lv2: bridge/lv2/Base.h" \
  "a plug-in entry included anywhere fails" 'products/comp/D.cpp=#include "bridge/lv2/Base.h"'
wrong "bridge/B.h: bridge includes bridge/lv2: bridge/lv2/Base.h" \
  "a plug-in entry included by a path from beside it fails" 'bridge/B.h=#include "lv2/Base.h"'
wrong "dsp/Macro.cpp: dsp includes ui: ui/Base.h" "an include through a macro counts" \
  $'dsp/Macro.cpp=#define LAYER_HEADER "ui/Base.h"\n#include LAYER_HEADER'
wrong "dsp/Continued.cpp: dsp includes ui: ui/Base.h" "an include on a continued line counts" \
  $'dsp/Continued.cpp=#include \\\n"ui/Base.h"'
wrong "framework/Upper.H: framework includes modules: modules/Base.h" "a .H file is read" \
  'framework/Upper.H=#include "modules/Base.h"'
wrong "dsp/ReadsPlain.cpp: dsp includes ui: ui/Base.h, through dsp/Plain" \
  "a file with no extension is read, and named as the step to the include" \
  'dsp/Plain=#include "ui/Base.h"' 'dsp/ReadsPlain.cpp=#include "Plain"'
wrong "dsp/ThroughLink.cpp: dsp includes editor: editor/Base.h" "a folder linked into another layer is that layer" \
  'dsp/ThroughLink.cpp=#include "dsp/linked/Base.h"'
wrong "dsp/LinkedFile.cpp: dsp includes ui: ui/Base.h" "a file linked from another layer is that layer's" \
  'dsp/LinkedFile.cpp=#include "Linked.h"'
wrong "ui/outside/Extra.h: ui includes editor: editor/Base.h" "a folder linked from out of the tree is read"
wrong "framework/Above.h: framework includes modules: modules/Base.h" \
  "a header only a layer above reads is read alone" \
  'framework/Above.h=#include "modules/Base.h"' 'editor/ReadsAbove.cpp=#include "framework/Above.h"'
wrong "modules/unbuilt/A.cpp: modules includes ui: ui/Base.h" "a source no target compiles is read" \
  'modules/unbuilt/A.cpp=#include "ui/Base.h"'
wrong "dsp/Later.cpp: dsp includes ui: ui/Base.h" "a source changed since the build is read again" \
  'dsp/Later.cpp=#include "dsp/Base.h"'

above=$(tree above "${plants[@]}")
ln -s ../editor "$above/dsp/linked"
ln -s ../ui/Base.h "$above/dsp/Linked.h"
ln -s "$scratch/elsewhere" "$above/ui/outside"
build "$above"
echo '#include "ui/Base.h"' >> "$above/dsp/Later.cpp"
output=$("$python" "$check" "$above" "$above/build" 2>&1)
status=$?
if [[ $status -ne 1 ]]; then
  echo "FAIL: the tree with includes from above passes (status $status)"
  failures=$((failures + 1))
fi
for i in "${!expected[@]}"; do
  if [[ "$output" != *"${expected[$i]}"* ]]; then
    echo "FAIL: ${why[$i]}: wanted \"${expected[$i]}\""
    failures=$((failures + 1))
  fi
done
if [[ $(grep -c '' <<< "$output") -ne $((${#expected[@]} + 1)) ]]; then
  echo "FAIL: the check reports what was not planted"
  failures=$((failures + 1))
fi

if ((failures)); then
  echo "$output"
  exit 1
fi
echo "the layer check finds what it must"
