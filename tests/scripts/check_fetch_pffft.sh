#!/usr/bin/env bash
# Runs scripts/fetch-pffft.sh in a scratch tree against a registry folder of our own (a file:// URL):
# the pinned package is unpacked where the build reads it, a second run fetches nothing, and a
# package whose hash differs from the lock file's, or a lock file without a hash, installs nothing.
#   check_fetch_pffft.sh <source dir>
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/tree/scripts" "$scratch/tree/third_party/pffft" "$scratch/package/package/src" \
  "$scratch/registry/@echogarden/pffft-wasm/-"
cp "$source_dir/scripts/fetch-pffft.sh" "$scratch/tree/scripts/"
target=$scratch/tree/third_party/pffft/node_modules/@echogarden/pffft-wasm

# A package shaped like the real one, with a file the build must never see.
printf 'int pffft;\n' >"$scratch/package/package/src/pffft.c"
printf 'int pffft_h;\n' >"$scratch/package/package/src/pffft.h"
printf 'licence\n' >"$scratch/package/package/COPYING"
printf '{}\n' >"$scratch/package/package/package.json"
printf 'binary\n' >"$scratch/package/package/other.wasm"
tarball=$scratch/registry/@echogarden/pffft-wasm/-/pffft-wasm-0.4.2.tgz
tar -czf "$tarball" -C "$scratch/package" package
# The lock file's form of a hash: "sha512-" and the digest in base64.
integrity_of() {
  local hex
  hex=$(sha512sum | cut -d' ' -f1)
  printf 'sha512-%s' "$(printf "$(sed 's/../\\x&/g' <<<"$hex")" | base64 -w0)"
}
good=$(integrity_of <"$tarball")
bad=$(printf 'another package' | integrity_of)

write_lock() {
  cat >"$scratch/tree/third_party/pffft/package-lock.json" <<LOCK
{
  "packages": {
    "node_modules/@echogarden/pffft-wasm": {
      "version": "0.4.2",
      $1
      "license": "BSD-3-Clause"
    }
  }
}
LOCK
}

failures=0
# expect <exit status> <text the output must contain> <why>
expect() {
  local status=$1 text=$2 why=$3 output actual
  output=$(npm_config_registry="file://$scratch/registry" "$scratch/tree/scripts/fetch-pffft.sh" 2>&1)
  actual=$?
  if [ "$actual" -ne "$status" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: $why: exit $actual (expected $status), output:"
    echo "$output"
    failures=$((failures + 1))
  fi
}
check() { "$@" || { echo "FAILED: $why"; failures=$((failures + 1)); }; }

write_lock "\"integrity\": \"$bad\","
expect 1 "does not match the hash" "a package that is not the pinned one is refused"
why="nothing is unpacked from a refused package"
check test ! -e "$target"

write_lock ""
expect 1 "does not pin" "a lock file without a hash is refused"

write_lock "\"integrity\": \"$good\","
expect 0 "Fetching the pinned PFFFT sources" "the pinned package is fetched"
why="the sources are where the build reads them"
check cmp -s "$target/src/pffft.c" "$scratch/package/package/src/pffft.c"
why="only the sources and their licence are unpacked"
check test ! -e "$target/other.wasm"

rm "$tarball"
output=$(npm_config_registry="file://$scratch/registry" "$scratch/tree/scripts/fetch-pffft.sh" 2>&1)
why="a second run with the pin in place fetches nothing and says nothing (status $?, output '$output')"
check test -z "$output"

exit $((failures > 0))
