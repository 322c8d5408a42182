#!/usr/bin/env python3
"""Fails when a source of one layer includes a header of a layer above it. The layers, lowest first:
dsp (the nodes), framework (the processor base, presets, settings), modules (the effect modules),
ui (the toolkit), editor (the editor framework), products (the plug-ins). A layer may include its own
headers and those of any layer below. An include is read by its path from the tree's root
("ui/Knob.h") or, failing that, from the including file's folder ("../editor/X.h" counts as editor).

usage: check_layers.py <source root>
"""

import os
import re
import sys

LAYERS = ["dsp", "framework", "modules", "ui", "editor", "products"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(path, root):
    """The layer a path inside the tree belongs to, or None."""
    relative = os.path.relpath(os.path.normpath(path), root)
    first = relative.split(os.sep)[0]
    return first if first in LAYERS else None


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__.strip())
    root = os.path.realpath(sys.argv[1])
    wrong = []
    checked = 0

    for layer in LAYERS:
        for folder, _, files in os.walk(os.path.join(root, layer)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                source = os.path.join(folder, name)
                checked += 1
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, start=1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        beside = os.path.join(folder, target)
                        if target.split("/")[0] in LAYERS:
                            included = target.split("/")[0]
                        elif os.path.exists(beside):
                            included = layer_of(beside, root)
                        else:
                            continue
                        if included is not None and LAYERS.index(included) > LAYERS.index(layer):
                            where = os.path.relpath(source, root)
                            wrong.append(f"{where}:{number}: {layer} includes {included}: {line.strip()}")

    if checked == 0:
        sys.exit(f"no source under {root}'s layers")
    for line in wrong:
        print(line)
    print(f"{checked} sources of {len(LAYERS)} layers checked, {len(wrong)} includes from a layer above")
    sys.exit(1 if wrong else 0)


if __name__ == "__main__":
    main()
