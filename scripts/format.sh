#!/usr/bin/env bash
# Formats our own C++ files with the root .clang-format.
#   scripts/format.sh          formats them in place
#   scripts/format.sh --check  changes nothing; lists the files that are not formatted and exits 1 if any
# Only files git tracks are ours: third_party/, build folders and generated files are never touched.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [[ "${1:-}" == "--check" ]]; then
    check=true
elif [[ $# -gt 0 ]]; then
    echo "usage: $0 [--check]" >&2
    exit 2
fi

if ! command -v git >/dev/null 2>&1 || ! command -v clang-format >/dev/null 2>&1; then
    echo "$0 needs git and clang-format: run scripts/setup.sh" >&2
    exit 1
fi
# A failing git (not a checkout) fails the script here, where a process substitution would not.
listed=$(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.c' \
    ':!:third_party/**' ':!:build*/**' ':!:**/JuceLibraryCode/**')
mapfile -t files <<<"$listed"
if [[ -z "$listed" ]]; then
    echo "$0 found no C++ file to check in $PWD" >&2
    exit 1
fi

if ! $check; then
    clang-format -i "${files[@]}"
    exit 0
fi

# One clang-format for all the files (xargs splits a list too long for one command line): starting it
# once per file took minutes of CPU. It names every file it would change in its errors.
if report=$(printf '%s\0' "${files[@]}" | xargs -0 clang-format --dry-run --Werror 2>&1); then
    echo "All ${#files[@]} C++ files are formatted."
    exit 0
fi
mapfile -t unformatted < <(sed -nE 's/^(.+):[0-9]+:[0-9]+: error: code should be clang-formatted.*/\1/p' \
    <<<"$report" | sort -u)
if [[ ${#unformatted[@]} -eq 0 ]]; then
    echo "$report" >&2
    echo "clang-format failed" >&2
    exit 1
fi
echo "Not formatted (run scripts/format.sh):" >&2
printf '  %s\n' "${unformatted[@]}" >&2
exit 1
