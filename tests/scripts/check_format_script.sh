#!/usr/bin/env bash
# Runs scripts/format.sh --check in a scratch git checkout holding only the script and the
# .clang-format, and in a copy outside any checkout (an unpacked source archive): it must fail with
# nothing to check and on an unformatted file, with or without git, and pass once the file is
# formatted, whatever third_party/ and build folders hold.
#   check_format_script.sh <source dir>
set -u
. "$(dirname "$0")/needs.sh"
needs git clang-format
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/bin"
cp "$source_dir/scripts/format.sh" "$scratch/tree/scripts/"
cp "$source_dir/.clang-format" "$scratch/tree/"
cd "$scratch/tree"
git init -q .

failures=0
# expect <exit status> <text the output must contain> <why> <command...>
expect() {
  local status=$1 text=$2 why=$3
  shift 3
  local output actual
  output=$("$@" 2>&1)
  actual=$?
  if [ "$actual" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $why: exit $actual (expected $status), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 1 "found no C++ file to check" "an empty listing is a failure" scripts/format.sh --check

printf 'int  answer( ){return 42;}\n' >unformatted.cpp
mkdir -p third_party
printf 'int  theirs( ){return 1;}\n' >third_party/theirs.cpp
git add unformatted.cpp third_party/theirs.cpp

# A PATH with everything the script uses but git, as in a tree unpacked from the source archive on a
# machine without git: the files are found without it, third_party/ and build folders left out.
for tool in bash dirname clang-format find sed sort xargs; do
  ln -s "$(command -v "$tool")" "$scratch/bin/$tool"
done
mkdir -p build-x
printf 'int  built( ){return 2;}\n' >build-x/built.cpp
expect 1 "  unformatted.cpp" "a machine without git lists the unformatted file" \
  env PATH="$scratch/bin" bash scripts/format.sh --check
# The same tree outside any checkout (an unpacked archive, where git runs but finds no repository).
mkdir -p "$scratch/archive/scripts" "$scratch/archive/third_party" "$scratch/archive/build"
cp scripts/format.sh "$scratch/archive/scripts/"
cp .clang-format unformatted.cpp "$scratch/archive/"
cp third_party/theirs.cpp "$scratch/archive/third_party/"
cp build-x/built.cpp "$scratch/archive/build/"
expect 1 "  unformatted.cpp" "an unpacked archive lists the unformatted file" \
  env GIT_CEILING_DIRECTORIES="$scratch" bash "$scratch/archive/scripts/format.sh" --check
expect 0 "" "formatting an unpacked archive in place" \
  env GIT_CEILING_DIRECTORIES="$scratch" bash "$scratch/archive/scripts/format.sh"
expect 0 "All 1 C++ files are formatted." "an unpacked archive's third_party/ and build folder are not ours" \
  env GIT_CEILING_DIRECTORIES="$scratch" bash "$scratch/archive/scripts/format.sh" --check
rm -rf build-x

expect 1 "  unformatted.cpp" "an unformatted file is listed" scripts/format.sh --check
expect 0 "" "formatting in place" scripts/format.sh
expect 0 "All 1 C++ files are formatted." "formatted files pass; third_party/ is not ours" scripts/format.sh --check
if ! grep -qF 'int  theirs( )' third_party/theirs.cpp; then
  echo "FAILED: formatting touched third_party/"
  failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
