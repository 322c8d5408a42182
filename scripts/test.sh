#!/usr/bin/env bash
# Builds everything with the tests and benchmarks, and runs every test. Each stage says what it
# does before it starts.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/check-build-folder.sh build/tests build/portable build/tsan
echo "== Set-up: the Debian packages and the pinned PFFFT sources (scripts/setup.sh; quiet when done)"
scripts/setup.sh --tests
# Our own C++ files stay formatted with the root .clang-format (scripts/format.sh fixes them).
echo "== Format check of our C++ files (scripts/format.sh --check)"
scripts/format.sh --check

# One job per core this process may run on (nproc honours taskset and a CI runner's CPU set; ninja's
# own default starts more jobs than cores, which costs memory and buys nothing on a busy machine).
jobs=$(nproc)
build=build/tests
echo "== Configuring the test build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=ON >/dev/null
echo "== Building everything with the tests (ninja shows [done/total]; a warning in our code is an error)"
cmake --build "$build" -j "$jobs"
# Each test case runs as a ctest test of its own, in its own process and temporary folders.
echo "== Running every test (ctest, $jobs at once)"
ctest --test-dir "$build" -j"$jobs" --output-on-failure

# Every other CPU runs the plain C++ of the vector loops: a portable build (KORVO_PORTABLE, no SSE2 or
# AVX2 loop) of the node library runs its tests, and each node with vector loops must make the same
# bits of a fixed signal as in the test build (korvo_node_digest). Then Debian's arm64 cross compiler
# reads every source of the plug-ins with the test build's flags (-fsyntax-only).
portable=build/portable
echo "== Portable build: configuring $portable (no x86 vector loops)"
cmake -S . -B "$portable" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=ON -DKORVO_PORTABLE=ON >/dev/null
echo "== Portable build: building the node library's tests and digest"
cmake --build "$portable" -j "$jobs" --target korvo_dsp_tests korvo_node_digest
echo "== Portable build: running the node library's tests"
"$portable/tests/korvo_dsp_tests" --gtest_brief=1
echo "== Portable build: each node's sound against the test build's"
diff <("$build/tests/korvo_node_digest") <("$portable/tests/korvo_node_digest")
echo "== arm64: every source of the plug-ins through the cross compiler"
python3 scripts/check-arm64-syntax.py "$build" "$jobs"

# The threading tests once more, built with ThreadSanitizer (clang) into a program of their own
# (korvo_tsan_tests): a data race or a lock-order inversion anywhere in the product fails the run.
# tests/tsan.supp is where a suppression would go; it holds none. The runtime cannot always map its
# shadow memory under a recent kernel's address randomisation, so the program runs without it.
# The pictures are the test build's: drawn by an instrumented generator they would cost minutes more.
tsan=build/tsan
echo "== ThreadSanitizer: configuring $tsan (clang)"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVO_SANITIZE=thread -DKORVO_PICTURES_FROM="$PWD/$build" >/dev/null
echo "== ThreadSanitizer: building korvo_tsan_tests"
cmake --build "$tsan" -j "$jobs" --target korvo_tsan_tests
echo "== ThreadSanitizer: running the threading tests"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1" \
  setarch "$(uname -m)" -R "$tsan/tests/korvo_tsan_tests"
