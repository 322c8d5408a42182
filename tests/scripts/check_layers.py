#!/usr/bin/env python3
"""Fails when a source of one layer includes a header of a layer above it. The layers, lowest first:
bridge (what stands in for JUCE's faulty parts, on JUCE alone), dsp (the nodes), framework (the
processor base, presets, settings), modules (the effect modules), ui (the toolkit), editor (the editor
framework), products (the plug-ins), and on top the plug-in format entries (bridge/lv2, bridge/vst3,
bridge/standalone), which the build compiles into each bundle and nothing includes. A layer may include
its own headers and those of any layer below. An include is read by its path from the tree's root
("ui/Knob.h") or, failing that, from the including file's folder ("../editor/X.h" counts as editor).

usage: check_layers.py <source root>
"""

import os
import re
import sys

from check_report import finish, source_root

FOLDERS = ["bridge", "dsp", "framework", "modules", "ui", "editor", "products"]
ENTRY_FOLDERS = ["lv2", "vst3", "standalone"]
LAYERS = FOLDERS + ["bridge entry"]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(relative):
    """The layer of a path relative to the tree's root, or None."""
    parts = os.path.normpath(relative).split(os.sep)
    if parts[0] == "bridge" and len(parts) > 2 and parts[1] in ENTRY_FOLDERS:
        return "bridge entry"
    return parts[0] if parts[0] in FOLDERS else None


def main():
    root = source_root(__doc__)
    wrong = []
    checked = 0

    for top in FOLDERS:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                source = os.path.join(folder, name)
                layer = layer_of(os.path.relpath(source, root))
                checked += 1
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, start=1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = match.group(1)
                        beside = os.path.join(folder, target)
                        if target.split("/")[0] in FOLDERS:
                            included = layer_of(target)
                        elif os.path.exists(beside):
                            included = layer_of(os.path.relpath(os.path.normpath(beside), root))
                        else:
                            continue
                        if included is not None and LAYERS.index(included) > LAYERS.index(layer):
                            where = os.path.relpath(source, root)
                            wrong.append(f"{where}:{number}: {layer} includes {included}: {line.strip()}")

    if checked == 0:
        sys.exit(f"no source under {root}'s layers")
    finish(wrong, f"{checked} sources of {len(LAYERS)} layers checked, {len(wrong)} includes from a layer above")


if __name__ == "__main__":
    main()
