#!/usr/bin/env bash
# Builds everything with the tests and benchmarks, and runs every test. Each stage says what it
# does before it starts and, once it ends, what it took, the CPU time its programs used and the time
# since the start (minutes and seconds), so a run's log gives the cost of every stage.
set -euo pipefail
cd "$(dirname "$0")/.."
# Under sudo its build folders would belong to root, and the next run as oneself would stop on them.
. scripts/refuse-sudo.sh
refuse_sudo scripts/test.sh "its build folders would belong to root, and it asks for sudo itself when
it installs Debian packages."

# The CPU time of the programs this script ran and waited for, in clock ticks (cutime and cstime of
# its /proc/<pid>/stat).
ticks_per_second=$(getconf CLK_TCK)
cpu_ticks() {
  local fields
  read -r -a fields <"/proc/$$/stat"
  echo $((fields[15] + fields[16]))
}
minutes() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }
stage_name=
stage_start=$SECONDS
stage_end() {
  [ -n "$stage_name" ] || return 0
  local cpu=$((($(cpu_ticks) - stage_cpu) / ticks_per_second))
  echo "   $(minutes $((SECONDS - stage_start))) (CPU $(minutes $cpu); $(minutes $SECONDS) since the start)"
  stage_name=
}
stage() {
  stage_end
  stage_name=$1
  stage_start=$SECONDS
  stage_cpu=$(cpu_ticks)
  echo "== $1"
}
# A check that runs beside a stage (its own process group) ends with the script, however it ends.
beside=
trap 'stage_end; [ -z "$beside" ] || kill -- "-$beside" 2>/dev/null || true' EXIT
scripts/check-build-folder.sh build/tests build/tsan
stage "Set-up: the Debian packages and the pinned PFFFT sources (scripts/setup.sh; quiet when done)"
scripts/setup.sh --tests
# Our own C++ files stay formatted with the root .clang-format (scripts/format.sh fixes them).
stage "Format check of our C++ files (scripts/format.sh --check)"
scripts/format.sh --check

# One job per core this process may run on (nproc honours taskset and a CI runner's CPU set; ninja's
# own default starts more jobs than cores, which costs memory and buys nothing on a busy machine).
jobs=$(nproc)
build=build/tests
stage "Configuring the test build in $build"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVO_BUILD_TESTS=ON >/dev/null
stage "Building everything with the tests (ninja shows [done/total]; a warning in our code is an error)"
cmake --build "$build" -j "$jobs"
# The tests run in an empty home: each has a home of its own in the build folder
# (cmake/KorvoTestHomes.cmake), so what lands in this one a test wrote into the home it was started
# with, which would have been the user's. The run then fails and names what landed.
tests_home=$PWD/$build/tests-home
rm -rf "$tests_home"
mkdir -p "$tests_home"
in_tests_home() {
  env HOME="$tests_home" XDG_CONFIG_HOME="$tests_home/.config" XDG_DATA_HOME="$tests_home/.local/share" \
    XDG_CACHE_HOME="$tests_home/.cache" XDG_STATE_HOME="$tests_home/.local/state" "$@"
}
tests_left_the_home_alone() {
  local left
  left=$(find "$tests_home" -mindepth 1 | head -20)
  [ -z "$left" ] && return 0
  echo "A test wrote into the home it was started with ($tests_home), as it would into the user's:" >&2
  echo "$left" >&2
  exit 1
}
# Debian's arm64 cross compiler reads every source of the plug-ins with the test build's flags
# (-fsyntax-only). It needs only the test build's sources and generated headers, so it runs beside the
# tests at the lowest CPU priority (SCHED_IDLE): it takes the time the tests leave idle as they wait
# on their X servers, windows and each other, and slows none of them. Its report follows theirs.
arm64_log=$build/arm64-check.log
setsid chrt --idle 0 python3 scripts/check-arm64-syntax.py "$build" "$jobs" >"$arm64_log" 2>&1 &
beside=$!
# Each test case runs as a ctest test of its own, in its own process and temporary folders.
stage "Running every test (ctest, $jobs at once; the arm64 check beside them)"
in_tests_home ctest --test-dir "$build" -j"$jobs" --output-on-failure
tests_left_the_home_alone

# Every other CPU runs the plain C++ of the vector loops: the node library compiled so
# (korvo_dsp_portable: KORVO_PORTABLE, no SSE2 or AVX2 loop), in the test build on its JUCE, runs its
# tests, and each node with vector loops must make the same bits of a fixed signal as the test build's
# (korvo_node_digest).
stage "Portable: building the node library with no x86 vector loops, its tests and digest"
cmake --build "$build" -j "$jobs" --target korvo_dsp_tests korvo_node_digest_portable
stage "Portable: running the node library's tests"
in_tests_home "$build/tests/korvo_dsp_tests" --gtest_brief=1
stage "Portable: each node's sound against the test build's"
diff <(in_tests_home "$build/tests/korvo_node_digest") <(in_tests_home "$build/tests/korvo_node_digest_portable")
stage "arm64: every source of the plug-ins through the cross compiler (the rest of the check)"
arm64_status=0
wait "$beside" || arm64_status=$?
beside=
cat "$arm64_log"
[ "$arm64_status" -eq 0 ]

# The threading tests once more, built with ThreadSanitizer (clang) into a program of their own
# (korvo_tsan_tests): a data race or a lock-order inversion anywhere in the product fails the run.
# tests/tsan.supp is where a suppression would go; it holds none. The runtime cannot always map its
# shadow memory under a recent kernel's address randomisation, so the program runs without it.
# The pictures are the test build's: drawn by an instrumented generator they would cost minutes more.
tsan=build/tsan
stage "ThreadSanitizer: configuring $tsan (clang)"
cmake -S . -B "$tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang \
  -DCMAKE_CXX_COMPILER=clang++ -DKORVO_SANITIZE=thread -DKORVO_PICTURES_FROM="$PWD/$build" >/dev/null
stage "ThreadSanitizer: building korvo_tsan_tests"
cmake --build "$tsan" -j "$jobs" --target korvo_tsan_tests
stage "ThreadSanitizer: running the threading tests"
TSAN_OPTIONS="suppressions=$PWD/tests/tsan.supp second_deadlock_stack=1" \
  in_tests_home setarch "$(uname -m)" -R "$tsan/tests/korvo_tsan_tests"
tests_left_the_home_alone
