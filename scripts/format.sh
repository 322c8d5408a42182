#!/usr/bin/env bash
# Formats our own C++ files with the root .clang-format.
#   scripts/format.sh          formats them in place
#   scripts/format.sh --check  changes nothing; lists the files that are not formatted and exits 1 if any
# Only our files are touched: never third_party/, build folders or generated files.
set -euo pipefail
cd "$(dirname "$0")/.."

check=false
if [[ "${1:-}" == "--check" ]]; then
    check=true
elif [[ $# -gt 0 ]]; then
    echo "usage: $0 [--check]" >&2
    exit 2
fi

if ! command -v clang-format >/dev/null 2>&1; then
    echo "$0 needs clang-format: run scripts/setup.sh --tests" >&2
    exit 1
fi
# In a checkout, the files git tracks; in a tree unpacked from the source archive (no git), every C++
# file outside third_party/, the build folders and generated code, which is what the archive holds.
if command -v git >/dev/null 2>&1 && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    # A failing git fails the script here, where a process substitution would not.
    listed=$(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.c' \
        ':!:third_party/**' ':!:build*/**' ':!:**/JuceLibraryCode/**')
else
    listed=$(find . \( -path ./third_party -o -path './build*' -o -name JuceLibraryCode -o -name node_modules \
        -o -name '.*' ! -name . \) -prune -o -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' \
        -o -name '*.c' \) -print | sed 's|^\./||' | LC_ALL=C sort)
fi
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
