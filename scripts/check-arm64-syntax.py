#!/usr/bin/env python3
"""Checks that every source of the plug-ins compiles for arm64: Debian's cross compiler reads each one
with the flags the test build gives it (its compile_commands.json), as far as -fsyntax-only goes.
Where the x86 vector paths are off every other branch must still be C++ that compiles.

usage: check-arm64-syntax.py <build folder> [jobs]
"""

import concurrent.futures
import json
import os
import resource
import shlex
import subprocess
import sys
import time

COMPILER = "aarch64-linux-gnu-g++"
# The layers the plug-ins are built from; tests, benchmarks and tools run on the build machine.
FOLDERS = ("dsp", "framework", "modules", "ui", "editor", "products")


def arm64_command(entry):
    """The entry's command for the cross compiler: no output, no precompiled header (the test build's
    is x86's), and the machine's own headers after the cross compiler's (the libraries' headers that
    are not per architecture: glib, zstd, libpng)."""
    args = entry["arguments"] if "arguments" in entry else shlex.split(entry["command"])
    result = [COMPILER, "-fsyntax-only", "-idirafter", "/usr/include"]
    skip = False
    for i, arg in enumerate(args[1:], start=1):
        if skip:
            skip = False
            continue
        if arg in ("-o", "-c"):
            skip = arg == "-o"
            continue
        if arg == "-include" and args[i + 1].endswith("cmake_pch.hxx"):
            skip = True
            continue
        if arg in ("-Winvalid-pch",) or arg == entry["file"]:
            continue
        result.append(arg)
    return result + [entry["file"]]


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__.strip())
    build = sys.argv[1]
    jobs = int(sys.argv[2]) if len(sys.argv) == 3 else os.cpu_count() or 1
    root = os.path.realpath(os.path.join(os.path.dirname(__file__), ".."))

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)

    # One check per source: a product's sources compile once per target, alike.
    chosen = {}
    for entry in entries:
        path = os.path.realpath(os.path.join(entry["directory"], entry["file"]))
        relative = os.path.relpath(path, root)
        if relative.split(os.sep)[0] in FOLDERS and path.endswith(".cpp"):
            chosen.setdefault(relative, dict(entry, file=path))

    if not chosen:
        sys.exit(f"no source of {', '.join(FOLDERS)} in {build}/compile_commands.json")

    # Sources that share one command are read in batches as one unit, so JUCE's headers are parsed
    # once per batch; a batch that fails (two sources may clash in one unit) is read again in halves,
    # down to single sources, and only a source that fails alone fails the check.
    groups = {}
    for relative, entry in sorted(chosen.items()):
        key = (entry["directory"], tuple(arm64_command(entry)[:-1]))
        groups.setdefault(key, []).append((relative, entry))
    # Batches of at least eight, a large group split among the jobs: each batch parses JUCE's headers once.
    batches = []
    for members in groups.values():
        size = max(8, -(-len(members) // jobs))
        batches += [members[i : i + size] for i in range(0, len(members), size)]

    def read(members):
        entry = members[0][1]
        command = arm64_command(entry)[:-1]
        if len(members) == 1:
            run = subprocess.run(command + [entry["file"]], cwd=entry["directory"], capture_output=True, text=True)
            return [(members[0][0], run.returncode, run.stderr)]
        unit = "".join(f'#include "{e["file"]}"\n' for _, e in members)
        run = subprocess.run(command + ["-x", "c++", "-"], input=unit, cwd=entry["directory"], capture_output=True, text=True)
        if run.returncode == 0:
            return [(relative, 0, "") for relative, _ in members]
        half = len(members) // 2
        return read(members[:half]) + read(members[half:])

    started = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for results in pool.map(read, batches):
            for relative, code, errors in results:
                if code != 0:
                    failed.append(relative)
                    print(f"--- {relative}\n{errors}", file=sys.stderr)

    seconds = time.monotonic() - started
    usage = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"arm64 syntax check: {len(chosen) - len(failed)} of {len(chosen)} sources compile "
          f"({seconds:.0f} s, {usage.ru_utime + usage.ru_stime:.0f} CPU seconds)")
    if failed:
        print("failed: " + " ".join(sorted(failed)), file=sys.stderr)
        sys.exit(1)

if __name__ == "__main__":
    main()
