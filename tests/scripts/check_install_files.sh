#!/usr/bin/env bash
# Runs scripts/install-files.sh over a scratch manifest of two small bundles and a program: the first
# install copies all three, a second copies nothing, a changed file brings its own bundle only, and a
# copy that fails half-way leaves the installed bundle as it was with nothing of the attempt beside
# it. Then scripts/check-build-folder.sh: it passes a folder the user can write, and stops a user,
# saying what to do, on a folder another user (root) made; run as root, the test checks that as the
# unprivileged user nobody.
#   check_install_files.sh <source dir>
set -u
source_dir=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
install_files="$source_dir/scripts/install-files.sh"

failures=0
fail() {
  echo "FAILED: $*"
  failures=$((failures + 1))
}

built="$scratch/built"
mkdir -p "$built/Korvo Test.vst3/Contents/x86_64-linux" "$built/Korvo Test.lv2" "$scratch/home"
printf 'vst3 code' >"$built/Korvo Test.vst3/Contents/x86_64-linux/Korvo Test.so"
printf 'lv2 code' >"$built/Korvo Test.lv2/Korvo Test.so"
printf 'manifest' >"$built/Korvo Test.lv2/manifest.ttl"
printf 'program' >"$built/Korvo Test"
chmod +x "$built/Korvo Test"
manifest="$scratch/install-manifest.txt"
printf 'VST3\t%s\nLV2\t%s\nStandalone\t%s\n' "$built/Korvo Test.vst3" "$built/Korvo Test.lv2" \
  "$built/Korvo Test" >"$manifest"

export KORVO_VST3_DIR="$scratch/home/.vst3" KORVO_LV2_DIR="$scratch/home/.lv2" KORVO_BIN_DIR="$scratch/home/bin"
run() { "$install_files" "$manifest" 2>&1; }
inodes() {
  stat -c '%i' "$KORVO_VST3_DIR/Korvo Test.vst3/Contents/x86_64-linux/Korvo Test.so" \
    "$KORVO_LV2_DIR/Korvo Test.lv2/manifest.ttl" "$KORVO_BIN_DIR/Korvo Test" | tr '\n' ' '
}
same_tree() { diff -r "$1" "$2" >/dev/null; }

output=$(run) || fail "the first install: $output"
[ "$(grep -c '^Installed [A-Za-z0-9]*: ' <<<"$output")" = 3 ] || fail "the first install copies all three: $output"
grep -qx "Installed 3 files. Rescan plug-ins in your host to see them." <<<"$output" ||
  fail "the first install's summary counts what it copied: $output"
same_tree "$built/Korvo Test.vst3" "$KORVO_VST3_DIR/Korvo Test.vst3" || fail "the VST3 bundle is installed whole"
same_tree "$built/Korvo Test.lv2" "$KORVO_LV2_DIR/Korvo Test.lv2" || fail "the LV2 bundle is installed whole"
[ -x "$KORVO_BIN_DIR/Korvo Test" ] || fail "the program is installed executable"

before=$(inodes)
output=$(run) || fail "the second install: $output"
grep -q '^Installed [A-Za-z0-9]*: ' <<<"$output" && fail "a second install with nothing changed copies nothing: $output"
grep -qx "Installed 0 files, 3 up to date: nothing had changed." <<<"$output" ||
  fail "its summary says it copied nothing and what was up to date: $output"
[ "$(inodes)" = "$before" ] || fail "the installed files are the same files after a second install"

# A rebuilt file: its own bundle only is copied again, whole.
for changed in "LV2:Korvo Test.lv2/manifest.ttl" "Standalone:Korvo Test"; do
  kind=${changed%%:*}
  file=${changed#*:}
  sleep 0.01
  printf 'rebuilt' >>"$built/$file"
  output=$(run) || fail "the install after a change to $file: $output"
  [ "$(grep -c '^Installed [A-Za-z0-9]*: ' <<<"$output")" = 1 ] && grep -q "^Installed $kind: " <<<"$output" ||
    fail "only the bundle of $file is copied: $output"
  grep -q "^Installed 1 file, 2 up to date\. " <<<"$output" || fail "the summary counts the one bundle copied: $output"
done
same_tree "$built/Korvo Test.lv2" "$KORVO_LV2_DIR/Korvo Test.lv2" || fail "the changed bundle is installed"
cmp -s "$built/Korvo Test" "$KORVO_BIN_DIR/Korvo Test" || fail "the changed program is installed"

# A copy that fails after writing part of the bundle: a cp that copies, then spoils and fails.
mkdir -p "$scratch/failing-bin"
cat >"$scratch/failing-bin/cp" <<'FAKE'
#!/bin/sh
/bin/cp "$@"
for last; do :; done
find "$last" -type f -exec sh -c 'printf half >"$1"' sh {} \;
exit 1
FAKE
chmod +x "$scratch/failing-bin/cp"
printf 'vst3 code, rebuilt' >"$built/Korvo Test.vst3/Contents/x86_64-linux/Korvo Test.so"
installed_before=$(cat "$KORVO_VST3_DIR/Korvo Test.vst3/Contents/x86_64-linux/Korvo Test.so")
output=$(PATH="$scratch/failing-bin:$PATH" run) && fail "a failed copy fails the install: $output"
[ "$(cat "$KORVO_VST3_DIR/Korvo Test.vst3/Contents/x86_64-linux/Korvo Test.so")" = "$installed_before" ] ||
  fail "a failed copy leaves the installed bundle as it was"
leftovers=$(find "$KORVO_VST3_DIR" "$KORVO_LV2_DIR" "$KORVO_BIN_DIR" -maxdepth 1 -name '.*' ! -name '.vst3' ! -name '.lv2')
[ -z "$leftovers" ] || fail "a failed copy leaves nothing beside the bundles: $leftovers"
output=$(run) || fail "the install after a failed one: $output"
same_tree "$built/Korvo Test.vst3" "$KORVO_VST3_DIR/Korvo Test.vst3" || fail "the next install puts the bundle in"

: >"$scratch/empty-manifest.txt"
"$install_files" "$scratch/empty-manifest.txt" >/dev/null 2>&1 && fail "a manifest that names nothing fails"

# The README's uninstall command, pasted into bash and into sh (dash on Debian, which has no brace
# expansion) in a scratch home where every plug-in of the README's table is installed: it removes
# exactly those 21, and nothing beside them or in the folder it runs in.
uninstall=$(awk '/^ +for n in /{on = 1} on {sub(/^ +/, ""); print; if ($0 == "done") exit}' "$source_dir/README.md")
[ -n "$uninstall" ] || fail "the README gives an uninstall command starting \"for n in\""
for shell in bash sh; do
  uhome="$scratch/uninstall-home-$shell"
  mkdir -p "$uhome/built" "$uhome/cwd"
  : >"$uhome/manifest.txt"
  while IFS= read -r name; do
    mkdir -p "$uhome/built/$name.vst3/Contents" "$uhome/built/$name.lv2"
    printf 'code' >"$uhome/built/$name.vst3/Contents/code.so"
    printf 'code' >"$uhome/built/$name.lv2/code.so"
    printf 'program' >"$uhome/built/$name"
    printf 'VST3\t%s\nLV2\t%s\nStandalone\t%s\n' "$uhome/built/$name.vst3" "$uhome/built/$name.lv2" \
      "$uhome/built/$name" >>"$uhome/manifest.txt"
  done < <(sed -n 's/^| \(Korvo [A-Za-z]*\) | .*/\1/p' "$source_dir/README.md")
  (
    export HOME=$uhome
    unset KORVO_VST3_DIR KORVO_LV2_DIR KORVO_BIN_DIR
    "$install_files" "$uhome/manifest.txt" >/dev/null 2>&1
  ) || fail "installing the README's plug-ins into a scratch home"
  [ "$(find "$uhome/.vst3" "$uhome/.lv2" "$uhome/.local/bin" -mindepth 1 -maxdepth 1 | wc -l)" = 21 ] ||
    fail "the README's table names seven plug-ins, 21 installed files"
  mkdir -p "$uhome/.vst3/Korvo Other.vst3"
  touch "$uhome/.local/bin/Korvo" "$uhome/.local/bin/other" "$uhome/cwd/Korvo" "$uhome/cwd/kept" "$uhome/.lv2/kept.lv2"
  (cd "$uhome/cwd" && HOME=$uhome "$shell" -c "$uninstall") ||
    fail "the README's uninstall command runs in $shell: $uninstall"
  left=$(cd "$uhome" && find .vst3 .lv2 .local/bin cwd -mindepth 1 -maxdepth 1 | LC_ALL=C sort | tr '\n' '|')
  [ "$left" = ".local/bin/Korvo|.local/bin/other|.lv2/kept.lv2|.vst3/Korvo Other.vst3|cwd/Korvo|cwd/kept|" ] ||
    fail "the README's uninstall command in $shell removes exactly what the install put there; left: $left"
done

# The build folder check.
check="$source_dir/scripts/check-build-folder.sh"
mkdir -p "$scratch/build/plugins/CMakeFiles"
"$check" "$scratch/build/plugins" "$scratch/build/absent" >/dev/null 2>&1 || fail "a writable or absent folder passes"
if [ "$(id -u)" -ne 0 ]; then
  chmod a-w "$scratch/build/plugins/CMakeFiles"
  output=$("$check" "$scratch/build/plugins" 2>&1) && fail "a folder this user cannot write stops the run"
  grep -q "chown -R" <<<"$output" || fail "and says how to take it back: $output"
  chmod u+w "$scratch/build/plugins/CMakeFiles"
elif command -v setpriv >/dev/null 2>&1; then
  chmod -R a+rX "$scratch"
  output=$(setpriv --reuid=65534 --regid=65534 --clear-groups "$check" "$scratch/build/plugins" 2>&1) &&
    fail "a folder root made stops a run as another user"
  grep -q "chown -R" <<<"$output" || fail "and says how to take it back: $output"
fi

[ "$failures" -eq 0 ] || exit 1
echo "install-files: every case passed"
