#!/usr/bin/env python3
"""Fails when a committed Korvo Pro background preset is not what its generator writes today: runs every
tools/presets/*.py into a scratch folder and compares each file it writes with resources/pro/,
byte for byte. A generator that fails or writes nothing fails the check too.

usage: check_mode_documents.py <source root>
"""

import difflib
import os
import subprocess
import sys

from check_report import files_under, finish, source_root
import tempfile


def main():
    root = source_root(__doc__)
    committed = os.path.join(root, "resources", "pro")
    generators = files_under(root, "tools/presets/*.py")

    wrong = []
    compared = 0
    for generator in generators:
        name = os.path.basename(generator)
        with tempfile.TemporaryDirectory() as scratch:
            run = subprocess.run([sys.executable, generator, scratch], capture_output=True, text=True)
            if run.returncode != 0:
                wrong.append(f"{name} failed:\n{run.stderr}")
                continue
            written = sorted(os.listdir(scratch))
            if not written:
                wrong.append(f"{name} wrote nothing")
            for file in written:
                compared += 1
                with open(os.path.join(scratch, file), "rb") as f:
                    fresh = f.read()
                target = os.path.join(committed, file)
                if not os.path.exists(target):
                    wrong.append(f"{name} writes {file}, which resources/pro does not hold")
                    continue
                with open(target, "rb") as f:
                    kept = f.read()
                if fresh != kept:
                    diff = difflib.unified_diff(kept.decode(errors="replace").splitlines(),
                                                fresh.decode(errors="replace").splitlines(),
                                                f"resources/pro/{file}", f"{name}'s {file}", lineterm="", n=0)
                    wrong.append("\n".join(list(diff)[:12]))

    finish(wrong, f"{compared} documents of {len(generators)} generators compared, {len(wrong)} wrong")


if __name__ == "__main__":
    main()
