# Sourced by the test scripts that call programs scripts/setup.sh --tests installs:
# `needs <program>...` stops the script at once, in one line, when one of them is missing, instead of a
# failure further on that hides why, or a wait that runs into the test's timeout.
# tests/scripts/check_programs.py fails when a test script calls such a program without naming it here.
# (Its loop variable has a name of its own: the scripts' variables are global to it.)
needs() {
  for needed_program in "$@"; do
    command -v "$needed_program" >/dev/null 2>&1 ||
      { echo "$0: $needed_program is missing (scripts/setup.sh --tests installs it)"; exit 1; }
  done
}
