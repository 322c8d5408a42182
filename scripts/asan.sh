#!/usr/bin/env bash
# Builds the threading and editor lifecycle tests with AddressSanitizer, UndefinedBehaviorSanitizer
# and leak detection (clang) into korvo_asan_tests, in build/asan, and runs them: a use after free,
# an overflow, undefined behaviour or a leak anywhere in the product fails the run. Not part of
# scripts/test.sh (it costs a JUCE compiled afresh with the sanitizers); run it after that, or at
# least after building the test build, whose pictures it takes (build/tests).
#   scripts/asan.sh [gtest options, e.g. --gtest_filter=ProEditorLifecycle.*]
# Build jobs: one per core this process may run on (taskset narrows them); ASAN_JOBS overrides.
set -euo pipefail
cd "$(dirname "$0")/.."

tests=build/tests
asan=build/asan
if [[ ! -f "$tests/CMakeCache.txt" ]]; then
    echo "$0 takes the pictures of the test build: configure and build $tests first (scripts/test.sh)" >&2
    exit 1
fi

echo "== AddressSanitizer: configuring $asan (clang)"
cmake -S . -B "$asan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DKORVO_SANITIZE=address,undefined -DKORVO_PICTURES_FROM="$PWD/$tests" >/dev/null
echo "== AddressSanitizer: building korvo_asan_tests"
cmake --build "$asan" -j "${ASAN_JOBS:-$(nproc)}" --target korvo_asan_tests
echo "== AddressSanitizer: running the threading and editor lifecycle tests"
# Like the thread sanitizer, the runtime of this clang cannot always map its shadow memory under a
# recent kernel's address randomisation, so the program runs without it.
ASAN_OPTIONS="detect_leaks=1 strict_init_order=1 detect_stack_use_after_return=1 abort_on_error=0" \
    LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp print_suppressions=1" \
    UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1 suppressions=$PWD/tests/ubsan.supp" \
    setarch "$(uname -m)" -R "$asan/tests/korvo_asan_tests" "$@"
