#!/usr/bin/env python3
"""Fails when a test ctest runs has no home of its own: its environment must point HOME and the XDG
folders of settings, data, cache, state and runtime into the build folder (cmake/KorvoTestHomes.cmake),
and only the cases of one test program may share a home. Reads ctest's own list of the tests.

usage: check_test_homes.py <ctest> <build folder>
"""

import collections
import json
import os
import subprocess
import sys

VARIABLES = ("HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR")


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    ctest, build = sys.argv[1], os.path.realpath(sys.argv[2])
    listing = subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f"ctest could not list the tests:\n{listing.stderr}")
    tests = json.loads(listing.stdout)["tests"]
    names = collections.Counter(test["name"] for test in tests)
    wrong = []
    sharers = {}
    for test in tests:
        properties = {p["name"]: p["value"] for p in test.get("properties", [])}
        environment = dict(entry.split("=", 1) for entry in properties.get("ENVIRONMENT", []))
        missing = [v for v in VARIABLES if not os.path.realpath(environment.get(v, "/")).startswith(build + os.sep)]
        if missing:
            wrong.append(f"{test['name']}: no home of its own in {build} ({', '.join(missing)})")
            continue
        # A program's cases differ only in the case they run. (Two programs that both list a case, as
        # the X11 program lists the allocation counter's, share its properties: ctest sets them by name.)
        program = tuple(a for a in test.get("command", []) if not a.startswith("--gtest_filter="))
        if names[test["name"]] == 1:
            sharers.setdefault(environment["HOME"], {}).setdefault(program, test["name"])
    for home, programs in sorted(sharers.items()):
        if len(programs) > 1:
            wrong.append(f"{', '.join(sorted(programs.values()))} share the home {home}")
    for text in wrong:
        print(text)
    print(f"{len(tests)} tests, {len(wrong)} without a home of their own")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
