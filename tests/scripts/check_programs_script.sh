#!/usr/bin/env bash
# Runs check_programs.py on scratch trees: a program called in any command position of a shell script,
# a CMake file or a Python script without a row fails and is named, words that run nothing are not
# taken for programs, and each wrong row fails: a package setup does not install, one a minimal Debian
# does not have, the wrong package, a row nothing calls, an optional program called unasked, a test
# script that calls a program of the set-up without `needs`.
#   check_programs_script.sh <python> <source dir>
set -u
python=$1
check="$(cd "$2" && pwd)/tests/scripts/check_programs.py"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

failures=0
# tree <name> <table rows> <file>=<text>...: a scratch tree whose set-up installs git, with the rows
# (lines of "program<TAB>package<TAB>where") and the files given.
tree() {
  local dir=$scratch/$1 rows=$2 entry file
  shift 2
  mkdir -p "$dir/scripts" "$dir/tests"
  printf '#!/bin/sh\necho git\n' >"$dir/scripts/setup.sh"
  chmod +x "$dir/scripts/setup.sh"
  printf '%b' "$rows" >"$dir/scripts/programs.tsv"
  for entry in "$@"; do
    file=$dir/${entry%%=*}
    mkdir -p "$(dirname "$file")"
    printf '%s\n' "${entry#*=}" >>"$file"
  done
  echo "$dir"
}
# expect <exit status> <why> <tree> <text the output must contain>... [! <text it must not>...]
expect() {
  local status=$1 why=$2 dir=$3 output actual text negate=false
  shift 3
  output=$("$python" "$check" "$dir" 2>&1)
  actual=$?
  [[ $actual -eq $status ]] || { echo "FAIL: $why (status $actual, expected $status)"; echo "$output"; failures=$((failures + 1)); return; }
  for text in "$@"; do
    if [[ $text == "!" ]]; then
      negate=true
    elif $negate && [[ "$output" == *"$text"* ]]; then
      echo "FAIL: $why: \"$text\" is no program"; echo "$output"; failures=$((failures + 1))
    elif ! $negate && [[ "$output" != *"$text"* ]]; then
      echo "FAIL: $why: wanted \"$text\""; echo "$output"; failures=$((failures + 1))
    fi
  done
}

# Every planted program, and words that run nothing.
script='#!/bin/bash
check() { "$@" || echo failed; }
quiet() {
  env LC_ALL=C "$@" >/dev/null
}
fake=(env LC_ALL=C fake-array)
x=$(fake-substitution | fake-pipe) && fake-and
echo "$(fake-quoted-substitution)"
if fake-if; then fake-then; fi
sh -c '"'"'fake-in-sh; true'"'"'
env A=1 B=2 fake-env --option
xargs -0 fake-xargs <<<"x"
find . -exec fake-find-exec {} \;
check fake-checked -s
quiet fake-quiet
"${fake[@]}" argument
trap '"'"'fake-trap'"'"' EXIT
diff <(fake-process-substitution) /dev/null
case "$x" in fake-pattern) fake-case ;; *) true ;; esac
# fake-comment
echo fake-argument "fake-in-quotes" fake-option=1
cat <<EOF
fake-here-document
EOF
command -v fake-asked >/dev/null
'
expect 1 "every command position" "$(tree planted "" "tests/a.sh=$script" \
  'CMakeLists.txt=add_test(NAME t COMMAND fake-cmake-command x)
add_test(NAME u COMMAND sh -c "fake-cmake-sh \"$1\" # not a comment" u)
add_test(NAME v COMMAND own_target)
add_executable(own_target main.cpp)
find_program(TOOL fake-find-program)' \
  'scripts/tool.py=import subprocess
subprocess.run(["fake-python", "-x"])
subprocess.run(["-x", "fake-python-argument"][1:])')" \
  fake-array fake-substitution fake-pipe fake-and fake-quoted-substitution fake-if fake-then fake-in-sh \
  fake-env fake-xargs fake-find-exec fake-checked fake-quiet fake-trap fake-process-substitution fake-case \
  fake-cmake-command fake-cmake-sh fake-find-program fake-python "fake-then: called by tests/a.sh, has no row" \
  ! fake-pattern fake-comment fake-argument fake-in-quotes fake-option fake-here-document fake-asked \
  fake-python-argument own_target "check:" "x:" "argument:"

expect 0 "rows for every program pass" "$(tree passing 'awk\tmawk\tminbase\ndirname\tcoreutils\tminbase\ngit\tgit\tsetup\nnpm\t-\toptional\n' \
  'scripts/a.sh=awk 1 | git status; command -v npm && npm version' \
  'tests/b.sh=. "$(dirname "$0")/needs.sh"
needs git
git status' 'tests/needs.sh=needs() { :; }')" "0 wrong"

expect 1 "a program setup does not install" "$(tree unset 'curl\tcurl\tsetup\n' 'scripts/a.sh=curl x')" \
  "curl: scripts/setup.sh --tests does not install curl"
expect 1 "a package no minimal Debian has" "$(tree notbase 'git\tgit\tminbase\n' 'scripts/a.sh=git x')" \
  "git: git is not in a minimal Debian"
expect 1 "the wrong package" "$(tree wrong 'awk\tcoreutils\tminbase\n' 'scripts/a.sh=awk x')" \
  "awk (/usr/bin/awk) comes with mawk, which coreutils does not bring"
expect 1 "a row nothing calls" "$(tree stale 'awk\tmawk\tminbase\n' 'scripts/a.sh=true')" \
  "awk: no script or CMake file calls it"
expect 1 "an optional program called unasked" "$(tree unasked 'npm\t-\toptional\n' 'scripts/a.sh=npm x')" \
  "npm is optional"
expect 1 "a test script without needs" "$(tree unneeded 'git\tgit\tsetup\n' 'tests/a.sh=git x')" \
  "tests/a.sh calls git without \`needs git\` first"

[ "$failures" -eq 0 ] || exit 1
echo "check_programs.py: every case passed"
