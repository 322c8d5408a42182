#!/usr/bin/env bash
# Configures scratch single-module products through cmake/KorvoEditorTable.cmake: an editor table
# may leave out its header, trims or credit row, and so take WideEditor's places, only when its
# backdrop is 900 by 400; any other size without one of them stops the configure, naming the row.
# The scratch builds use this build's generator and its program: a fresh machine has no make.
#   check_editor_table_script.sh <cmake> <source dir> <generator> <its make program>
set -u
cmake=$1 generator=$3 make_program=$4
table_code="$(cd "$2" && pwd)/cmake/KorvoEditorTable.cmake"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

cat >"$scratch/CMakeLists.txt" <<EOF
cmake_minimum_required(VERSION 3.25)
project(scratch LANGUAGES NONE)
include("$table_code")
# The catalogue and the library korvo_single_editor_table reads, without anything to compile.
add_custom_target(scratch_assets)
set_target_properties(scratch_assets PROPERTIES
    KORVO_PICTURE_TABLE "\${CMAKE_SOURCE_DIR}/resources/scratch/pictures.tsv"
    KORVO_PICTURE_NAMES "scratch-background;scratch-credit-screen;plugin-logo-scratch;ind-scratch-bypass-overlay;scratch-glare;tooltip-input;tooltip-output"
    KORVO_DOCUMENT_NAMES "ScratchStart")
add_custom_target(scratch_library)
set_property(TARGET scratch_library PROPERTY LINK_LIBRARIES scratch_assets)
korvo_single_editor_table(scratch_library ScratchEditor)
EOF
mkdir -p "$scratch/resources/scratch"
printf 'start\tScratchStart\n' >"$scratch/resources/scratch/modes.tsv"

failures=0
run=0
# expect <pass|fail> <backdrop size> <text the output must contain> <why> <rows left out...>
expect() {
  local outcome=$1 size=$2 text=$3 why=$4
  shift 4
  local folder="$scratch/resources/scratch" row output status
  printf 'scratch-background\t%s\t1x1\tbackdrop\tscreen=editor at=0,0\n' "$size" >"$folder/pictures.tsv"
  : >"$folder/editor.tsv"
  while IFS= read -r row; do
    [[ " $* " == *" ${row%%$'\t'*} "* ]] || printf '%s\n' "$row" >>"$folder/editor.tsv"
  done <<'EOF'
logo	208
header	228	268	313	518	561	606	649	693	561	318	490	522	165	315	251	512 238
trims	314	258	737	293	550	tooltip-input	243	237	tooltip-output	523	237
credit	222	355	487	299	158	274 327 374 458 504
overlay	99 66 688 296
glare	100 66 686 297
EOF
  run=$((run + 1))
  output=$("$cmake" -S "$scratch" -B "$scratch/build$run" -G "$generator" -DCMAKE_MAKE_PROGRAM="$make_program" 2>&1)
  status=$?
  if [[ ($outcome == pass && $status -ne 0) || ($outcome == fail && $status -eq 0) || "$output" != *"$text"* ]]; then
    echo "FAIL: $why (configure status $status; wanted \"$text\")"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect pass 789x400 "Generating done" "a narrow editor that gives every shared row configures"
expect pass 900x400 "Generating done" "a 900 by 400 editor may take WideEditor's places" header trims credit
expect fail 789x400 "no header row" "a narrow editor without its header would get the 900-wide header" header
expect fail 789x400 "no credit row" "a narrow editor without its credit row would get the 900-wide one" credit
expect fail 900x620 "no trims row" "a taller editor without its trims would get them at 400's height" trims
expect fail 789x620 "scratch-background is 789x620" "the stop says what size the backdrop has" trims credit

if [[ $failures -gt 0 ]]; then
  echo "$failures of $run editor table cases failed"
  exit 1
fi
echo "$run editor table cases passed"
