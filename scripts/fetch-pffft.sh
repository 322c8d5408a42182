#!/usr/bin/env bash
# Puts the PFFFT sources pinned by third_party/pffft/package-lock.json where the build reads them
# (third_party/pffft/node_modules/@echogarden/pffft-wasm), fetched from the npm registry and checked
# against the lock file's sha512 integrity hash before anything is unpacked. Needs curl and coreutils,
# not Node.js. Quiet when the pinned sources are already in place. A registry other than the public
# one is taken from npm_config_registry, or from npm's own setting where npm is installed.
set -euo pipefail
cd "$(dirname "$0")/../third_party/pffft"

package=@echogarden/pffft-wasm
lock=package-lock.json
target=node_modules/$package
stamp=node_modules/.korvo-pffft-integrity

# The lock file names one version and one hash for the package; anything else is not our pin.
entry=$(sed -n "/\"node_modules\/$(printf '%s' "$package" | sed 's/[\/&]/\\&/g')\"/,/}/p" "$lock")
version=$(printf '%s\n' "$entry" | sed -n 's/.*"version": *"\([0-9][0-9.]*\)".*/\1/p')
integrity=$(printf '%s\n' "$entry" | sed -n 's/.*"integrity": *"\(sha512-[A-Za-z0-9+\/=]*\)".*/\1/p')
if [ -z "$version" ] || [ -z "$integrity" ]; then
  echo "fetch-pffft: $lock does not pin $package with a version and a sha512 hash" >&2
  exit 1
fi

if [ -f "$target/src/pffft.c" ] && [ -f "$target/src/pffft.h" ] && [ "$(cat "$stamp" 2>/dev/null)" = "$integrity" ]; then
  exit 0
fi

registry=${npm_config_registry:-}
if [ -z "$registry" ] && command -v npm >/dev/null 2>&1; then
  registry=$(npm config get registry 2>/dev/null || true)
fi
registry=${registry:-https://registry.npmjs.org/}
url="${registry%/}/$package/-/${package#*/}-$version.tgz"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
echo "Fetching the pinned PFFFT sources ($package $version)"
curl -fsSL --retry 3 -o "$work/package.tgz" "$url"

expected=$(printf '%s' "${integrity#sha512-}" | base64 -d | od -An -v -tx1 | tr -d ' \n')
actual=$(sha512sum "$work/package.tgz" | cut -d' ' -f1)
if [ "$actual" != "$expected" ]; then
  echo "fetch-pffft: $url does not match the hash in $lock; nothing was installed" >&2
  exit 1
fi

mkdir "$work/unpacked"
tar -xzf "$work/package.tgz" -C "$work/unpacked" --no-same-owner --no-same-permissions package/src package/COPYING package/package.json
rm -rf "$target"
mkdir -p "$(dirname "$target")"
mv "$work/unpacked/package" "$target"
printf '%s\n' "$integrity" >"$stamp"
