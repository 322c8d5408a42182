#!/usr/bin/env bash
# Builds everything with the tests and benchmarks, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# Our own C++ files stay formatted with the root .clang-format (scripts/format.sh fixes them).
scripts/format.sh --check

build=build/tests
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=ON >/dev/null
cmake --build "$build"
# Each test case runs as a ctest test of its own, in its own process and temporary folders.
ctest --test-dir "$build" -j"$(nproc)" --output-on-failure
