#!/usr/bin/env python3
"""Fails when a source of one layer includes a header it may not. The layers, lowest first: bridge
(what stands in for JUCE's faulty parts, on JUCE alone), dsp (the nodes), framework (the processor
base, presets, settings), modules (the effect modules), ui (the toolkit), editor (the editor
framework); then products/single (what every product shares), and above it each products/<name> (one
product, which no other product includes). Beside the products stand each tools/<name> (a development
tool on the layers up to the editor, which no other tool includes) and the plug-in format entries
(bridge/lv2, bridge/vst3, bridge/standalone: on the layers up to products/single, compiled into each
bundle, included by nothing). A layer may include its own headers and those of the layers below it;
no product code includes tests/, bench/, third_party/ or any other folder of the tree.

Every C and C++ file of every top folder but tests/, bench/ and third_party/ is read (.h, .hpp, .inc
and the rest), and every include form: "path" is found beside the including file first, then from
the tree's root; <path> from the tree's root, which is on the include path. A file in a top folder
the check does not know is reported, so a new folder of code gets a layer before it can pass.

usage: check_layers.py <source root>
"""

import os
import re
import sys

from check_report import finish, source_root

CORE = ["bridge", "dsp", "framework", "modules", "ui", "editor"]
SHARED_PRODUCT = "products/single"
ENTRY_FOLDERS = ["lv2", "vst3", "standalone"]
# Top folders that are no product code: they may include any layer, and no layer includes them.
NOT_PRODUCT_CODE = {"tests", "bench", "third_party"}
SOURCE = re.compile(r"\.(h|hh|hpp|hxx|inc|inl|ipp|tpp|c|cc|cpp|cxx|m|mm)$")
INCLUDE = re.compile(r'^\s*#\s*(?:include|include_next|import)\s*([<"])([^>"]+)[>"]')


def layer_of(relative):
    """The layer of a path relative to the tree's root: a core folder, "products/<name>",
    "tools/<name>", "bridge/<entry>", or else its top folder."""
    parts = os.path.normpath(relative).split(os.sep)
    top = parts[0]
    if top == "bridge" and len(parts) > 2 and parts[1] in ENTRY_FOLDERS:
        return "bridge/" + parts[1]
    if top in CORE:
        return top
    if top in ("products", "tools"):
        return SHARED_PRODUCT if top == "products" and len(parts) < 3 else "/".join(parts[:2])
    return top


def may_include(layer):
    """The layers `layer` may include, or None for a layer the check does not know."""
    if layer in CORE:
        return set(CORE[: CORE.index(layer) + 1])
    if layer == SHARED_PRODUCT:
        return set(CORE) | {SHARED_PRODUCT}
    if layer.startswith(("products/", "bridge/")):
        return set(CORE) | {SHARED_PRODUCT, layer}
    if layer.startswith("tools/"):
        return set(CORE) | {layer}
    return None


def included_path(root, folder, bracket, target):
    """The included file's path relative to the root, or None for a header from outside the tree."""
    candidates = [os.path.join(root, target)]
    if bracket == '"':
        candidates.insert(0, os.path.join(folder, target))
    for candidate in candidates:
        if os.path.isfile(candidate):
            relative = os.path.relpath(os.path.normpath(candidate), root)
            return None if relative.startswith("..") else relative
    # A header the tree does not have yet still names its folder: "tools/x/Missing.h".
    top = os.path.normpath(target).split(os.sep)[0]
    if top not in ("..", ".") and os.path.isdir(os.path.join(root, top)):
        return os.path.normpath(target)
    return None


def main():
    root = source_root(__doc__)
    wrong = []
    checked = 0

    tops = sorted(
        entry
        for entry in os.listdir(root)
        if os.path.isdir(os.path.join(root, entry))
        and not entry.startswith((".", "build"))
        and entry not in NOT_PRODUCT_CODE
    )
    for top in tops:
        for folder, folders, files in os.walk(os.path.join(root, top)):
            folders.sort()
            for name in sorted(files):
                if not SOURCE.search(name):
                    continue
                source = os.path.join(folder, name)
                where = os.path.relpath(source, root)
                layer = layer_of(where)
                allowed = may_include(layer)
                checked += 1
                if allowed is None:
                    wrong.append(f"{where}: {layer}/ is in no layer; give it one in check_layers.py")
                    continue
                with open(source, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, start=1):
                        match = INCLUDE.match(line)
                        if not match:
                            continue
                        target = included_path(root, folder, match.group(1), match.group(2))
                        if target is None:
                            continue
                        included = layer_of(target)
                        if included not in allowed:
                            wrong.append(f"{where}:{number}: {layer} includes {included}: {line.strip()}")

    if checked == 0:
        sys.exit(f"no source under {root}'s layers")
    finish(wrong, f"{checked} sources checked, {len(wrong)} includes from a layer above or beside")


if __name__ == "__main__":
    main()
