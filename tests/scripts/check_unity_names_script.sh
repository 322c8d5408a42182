#!/usr/bin/env bash
# Runs check_unity_names.py on scratch sources: it must name both files of a shared file-scope name,
# whatever kind of name it is, and the leaks a unity batch passes on, and accept the same names kept
# in namespaces named after their files.
#   check_unity_names_script.sh <python> <source dir>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_unity_names.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

failures=0
# expect <exit status> <text the output must contain> <why> <sources...>
expect() {
  local status=$1 text=$2 why=$3
  shift 3
  local output actual
  output=$("$python" "$check" scratch "$@" 2>&1)
  actual=$?
  if [[ $actual -ne $status || "$output" != *"$text"* ]]; then
    echo "FAIL: $why (status $actual, expected $status; wanted \"$text\")"
    echo "$output"
    failures=$((failures + 1))
  fi
}

cat > render_int.cpp <<'EOF'
#include <cmath>

namespace
{
/** A helper whose overload for int would win a call meant for the other file's. */
int render (int samples)
{
    return samples * 2;
}
} // namespace

TEST (RenderInt, Doubles)
{
    EXPECT_EQ (render (2), 4);
}
EOF
cat > render_double.cpp <<'EOF'
namespace
{
constexpr double rate = 48000.0;
struct Pro
{
    int set = 0;
};
using Session = std::vector<Pro>;
enum Fader
{
    input,
    output
};
double render (double seconds) { return seconds * rate; }
} // namespace
EOF
cat > other.cpp <<'EOF'
namespace
{
constexpr int rate = 44100;
template <typename T>
struct Pro : T
{
};
using Session = int;
void input() {}
} // namespace
EOF
expect 1 "'render' is declared by render_int.cpp:6 (function) and render_double.cpp:14 (function)" \
  "a function in two files" render_int.cpp render_double.cpp
expect 1 "'rate' is declared by render_double.cpp:3 (variable) and other.cpp:3 (variable)" "a constant in two files" \
  render_double.cpp other.cpp
expect 1 "'Pro' is declared by render_double.cpp:4 (type) and other.cpp:4 (type)" "a type in two files" \
  render_double.cpp other.cpp
expect 1 "'Session' is declared by render_double.cpp:8 (alias) and other.cpp:8 (alias)" "an alias in two files" \
  render_double.cpp other.cpp
expect 1 "'input' is declared by render_double.cpp:9 (enumerator) and other.cpp:9 (function)" \
  "an unscoped enumerator in two files" render_double.cpp other.cpp

for file in render_int render_double other; do
  { echo "namespace ${file}_tests"; echo "{"; cat $file.cpp; echo "} // namespace ${file}_tests"; } > ${file}_own.cpp
done
expect 0 "3 sources, no shared file-scope names" "the same names in namespaces named after their files" \
  render_int_own.cpp render_double_own.cpp other_own.cpp
printf 'namespace\n{\nint render (int);\nint render (int s) { return s; }\ndouble render (double s) { return s; }\n}\n' > overloads.cpp
expect 0 "2 sources, no shared file-scope names" "a file's own overloads" overloads.cpp render_double_own.cpp

printf '#define SHEET(n) n\nint a = SHEET (1);\n' > macro.cpp
expect 1 "macro.cpp:1: #define SHEET is not #undef'd at file end" "a macro left defined" macro.cpp
printf '#define SHEET(n) n\nint a = SHEET (1);\n#undef SHEET\n' > macro_undone.cpp
expect 0 "1 sources" "a macro undefined at file end" macro_undone.cpp

printf 'using namespace testing_support;\nnamespace\n{\n}\n' > using.cpp
expect 1 "using.cpp:1: using namespace testing_support outside a named namespace" "a using-directive for every file after" \
  using.cpp
printf 'namespace using_tests\n{\nusing namespace testing_support;\n}\n' > using_own.cpp
expect 0 "1 sources" "a using-directive inside the file's namespace" using_own.cpp

printf '#include <X11/Xlib.h>\n' > xlib.cpp
expect 1 "xlib.cpp:1: an Xlib header defines plain macros" "Xlib's macros" xlib.cpp

if [[ $failures -ne 0 ]]; then
  echo "$failures cases failed"
  exit 1
fi
echo "check_unity_names.py: every case passed"
