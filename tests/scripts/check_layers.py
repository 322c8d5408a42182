#!/usr/bin/env python3
"""Fails when a file of one layer reads a file it may not. The layers, lowest first: bridge (what
stands in for JUCE's faulty parts, on JUCE alone), dsp (the nodes), framework (the processor base,
presets, settings), modules (the effect modules), ui (the toolkit), editor (the editor framework);
then products/single (what every product shares), and above it each products/<name> (one product,
which no other product includes). Beside the products stand each tools/<name> (a development tool on
the layers up to the editor, which no other tool includes) and the plug-in format entries
(bridge/lv2, bridge/vst3, bridge/standalone: on the layers up to products/single, compiled into each
bundle, included by nothing). A layer may include its own headers and those of the layers below it,
and the libraries from outside (JUCE, the system's, third_party/); no product code includes tests/,
bench/ or any other folder of the tree.

It reads what the compiler reads, so an include through a macro or on a continued line counts and one
in a comment, under #if 0 or in a raw string does not: each compiled source's dependency list comes
from the build's deps log (ninja's), which costs nothing to read. What the log cannot tell is read by
the preprocessor (-M) with the flags of the nearest compiled source: a source changed since its object
was built, a file no target compiles, and a header that no source of its own layer or of one below
reads (a source of a layer above may read what the header may not). A header that includes a file
only under a macro that a layer above defines is therefore not seen.

Each file is taken at its real path, so a link into another layer is that layer's file; a link out of
the tree is a file of the folder the link is in. The files checked are those the compiler reads and
every C or C++ file (by its name in any case, or a name with no extension) of every top folder but
tests/, bench/, third_party/ and the build folders (the one given, and any holding a CMakeCache.txt).
What the build generates belongs to no layer. A file in a top folder the check does not know is
reported, so a new folder of code gets a layer before it can pass.

usage: check_layers.py <source root> <build folder>
"""

import functools
import json
import os
import re
import shlex
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from check_report import finish

CORE = ["bridge", "dsp", "framework", "modules", "ui", "editor"]
SHARED_PRODUCT = "products/single"
ENTRY_FOLDERS = ["lv2", "vst3", "standalone"]
# Top folders that are no product code: they may include any layer, and no layer includes them.
NOT_PRODUCT_CODE = {"tests", "bench"}
# Libraries from outside kept in the tree: any layer may include them, as it may JUCE.
LIBRARIES = {"third_party"}
CODE = re.compile(r"(\.(h|hh|hpp|hxx|inc|inl|ipp|tpp|c|cc|cpp|cxx|m|mm)|^[^.]+)$", re.IGNORECASE)
# A compile command's flags that name what it writes; the dependency list is asked for instead.
WRITING = {"-c", "-MD", "-MMD", "-MP"}
WRITING_TO = {"-o", "-MF", "-MT", "-MQ"}


def layer_of(relative):
    """The layer of a path relative to the tree's root: a core folder, "products/<name>",
    "tools/<name>", "bridge/<entry>", or else its top folder."""
    parts = relative.split("/")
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


def settles(reader, read):
    """Whether a file of layer `reader` reading a file of layer `read` shows all the latter reads:
    the reader may include no more than the file read may."""
    allowed = may_include(reader)
    return allowed is not None and allowed <= (may_include(read) or set())


def make_rule_inputs(text):
    """The inputs of the first rule of what the compiler writes for -M."""
    rule = text.replace("\\\n", " ").split("\n", 1)[0]
    inputs = re.split(r"(?<!\\)\s+", rule.split(": ", 1)[1].strip())
    return [name.replace("\\ ", " ").replace("$$", "$") for name in inputs if name]


class Tree:
    def __init__(self, root, build):
        self.root = root
        self.build_folders = {build}

    def is_build_folder(self, folder):
        if folder not in self.build_folders and os.path.isfile(os.path.join(folder, "CMakeCache.txt")):
            self.build_folders.add(folder)
        return folder in self.build_folders

    @functools.lru_cache(maxsize=None)
    def place(self, path, base):
        """A file the compiler names (from the folder `base`), relative to the root at its real path;
        None for a file out of the tree, in a library or generated by a build. A header the tree does
        not have (the preprocessor lists it as written) names its folder from the root."""
        absolute = os.path.normpath(os.path.join(base, path))
        if not os.path.exists(absolute) and not os.path.isabs(path):
            absolute = os.path.normpath(os.path.join(self.root, path))
            if not os.path.isdir(os.path.join(self.root, path.split("/")[0])):
                return None
        for candidate in (os.path.realpath(absolute), absolute):
            relative = os.path.relpath(candidate, self.root)
            if relative != ".." and not relative.startswith("../"):
                break
        else:
            return None
        folder = self.root
        for part in relative.split("/")[:-1]:
            folder = os.path.join(folder, part)
            if self.is_build_folder(folder):
                return None
        return None if relative.split("/")[0] in LIBRARIES else relative

    def code_files(self):
        """Every C or C++ file of the top folders of code, following links, at its real path."""
        found = set()
        seen = set()
        for top in sorted(os.listdir(self.root)):
            start = os.path.join(self.root, top)
            if top.startswith(".") or top in NOT_PRODUCT_CODE | LIBRARIES or not os.path.isdir(start):
                continue
            for folder, folders, files in os.walk(start, followlinks=True):
                real = os.path.realpath(folder)
                if real in seen or self.is_build_folder(real) or self.is_build_folder(folder):
                    folders[:] = []
                    continue
                seen.add(real)
                for name in files:
                    relative = self.place(os.path.join(folder, name), self.root) if CODE.search(name) else None
                    if relative and relative.split("/")[0] not in NOT_PRODUCT_CODE:
                        found.add(relative)
        return found


class Unit:
    """One compile command of a source of the tree: its flags, and what the compiler read."""

    def __init__(self, entry, where, source=None):
        """The command `entry` of the build; `source` in its place reads another file with its flags."""
        self.entry = entry
        self.where = where
        self.layer = layer_of(where)
        self.folder = os.path.realpath(entry["directory"])
        self.compiled = os.path.normpath(os.path.join(self.folder, entry["file"]))
        self.source = source or self.compiled
        named = re.search(r"(?:^|\s)-o\s+(\"(?:[^\"\\]|\\.)*\"|\S+)", entry.get("command", ""))
        output = shlex.split(named.group(1))[0] if named else entry.get("output")
        self.object = os.path.normpath(os.path.join(self.folder, output)) if output else None
        self.reads = None
        self.error = None
        self.chains = None

    @functools.cached_property
    def flags(self):
        """The command's flags, without the source and what names a file the compiler writes."""
        arguments = self.entry.get("arguments") or shlex.split(self.entry["command"])
        flags = []
        skip = False
        for argument in arguments:
            if skip:
                skip = False
            elif argument in WRITING_TO:
                skip = True
            elif argument not in WRITING and os.path.normpath(os.path.join(self.folder, argument)) != self.compiled:
                flags.append(argument)
        return flags

    def compile(self, path, *options):
        language = "c" if path.endswith(".c") else "c++"
        return subprocess.run(self.flags + ["-x", language, "-w", *options, path], cwd=self.folder,
                              capture_output=True, text=True)

    def read(self, tree):
        """Has the preprocessor list what compiling the source reads, or say why it cannot."""
        result = self.compile(self.source, "-M", "-MG")
        if result.returncode != 0:
            self.reads = set()
            self.error = (result.stderr.strip().splitlines() or [f"exit status {result.returncode}"])[0]
        else:
            self.reads = {tree.place(path, self.folder) for path in make_rule_inputs(result.stdout)} - {None}

    def chain(self, tree, target):
        """The files through which compiling the source reaches `target`, outermost first."""
        if self.chains is None:
            self.chains = {}
            opened = []
            for line in self.compile(self.source, "-H", "-E", "-o", os.devnull).stderr.splitlines():
                depth = re.match(r"^(\.+) (.+)$", line)
                if depth:
                    del opened[len(depth.group(1)) - 1 :]
                    opened.append(tree.place(depth.group(2), self.folder))
                    steps = [step or "a file from outside or generated" for step in opened[:-1]]
                    self.chains.setdefault(opened[-1], steps)
        return self.chains.get(target, [])


def compile_units(tree, build):
    """The compile commands of the build whose source is in a layer's folder."""
    commands = os.path.join(build, "compile_commands.json")
    if not os.path.isfile(commands):
        sys.exit(f"no {commands}: configure and build first")
    with open(commands, encoding="utf-8") as f:
        entries = json.load(f)
    units = []
    for entry in entries:
        where = tree.place(entry["file"], entry["directory"])
        if where and where.split("/")[0] not in NOT_PRODUCT_CODE:
            units.append(Unit(entry, where))
    if not units:
        sys.exit(f"no source of the tree's layers in {commands}")
    return units


def ninja_deps(build):
    """Each object's recorded time and dependency list from ninja's deps log, by the object's path."""
    if not os.path.isfile(os.path.join(build, ".ninja_deps")):
        return {}
    program = "ninja"
    cache = os.path.join(build, "CMakeCache.txt")
    if os.path.isfile(cache):
        with open(cache, encoding="utf-8", errors="replace") as f:
            named = re.search(r"^CMAKE_MAKE_PROGRAM:\w+=(.*)$", f.read(), re.MULTILINE)
            program = named.group(1) if named else program
    listing = subprocess.run([program, "-C", build, "-t", "deps"], capture_output=True, text=True)
    if listing.returncode != 0:
        sys.exit(f"{program} -C {build} -t deps failed: {listing.stderr.strip()}")
    deps = {}
    inputs = None
    for line in listing.stdout.splitlines():
        if line.startswith("    "):
            inputs.append(line.strip())
        elif line:
            entry = re.match(r"^(.*): #deps \d+, deps mtime (\d+) \(\w+\)$", line)
            inputs = []
            deps[os.path.normpath(os.path.join(build, entry.group(1)))] = (int(entry.group(2)), inputs)
    return deps


def changed_since(paths, folder, recorded, times):
    """Whether any of the files is gone or was written at or after the time `recorded`."""
    for path in paths:
        if path not in times:
            try:
                times[path] = os.stat(os.path.join(folder, path)).st_mtime_ns
            except OSError:
                times[path] = None
        if times[path] is None or times[path] >= recorded:
            return True
    return False


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    root = os.path.realpath(sys.argv[1])
    build = os.path.realpath(sys.argv[2])
    tree = Tree(root, build)
    units = compile_units(tree, build)

    deps = ninja_deps(build)
    times = {}
    for unit in units:
        recorded, inputs = deps.get(unit.object, (0, None))
        if inputs and not changed_since(inputs, build, recorded, times):
            unit.reads = {tree.place(path, build) for path in inputs} - {None}
    logged = sum(1 for unit in units if unit.reads is not None)

    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        list(pool.map(lambda unit: unit.read(tree), [unit for unit in units if unit.reads is None]))

        reached = set().union(*(unit.reads for unit in units))
        settled = {path for unit in units for path in unit.reads if settles(unit.layer, layer_of(path))}
        files = tree.code_files() | {path for path in reached if path.split("/")[0] not in NOT_PRODUCT_CODE}
        # Each file nothing settles is read alone, with the flags of the source nearest to it.
        alone = []
        for path in sorted(files - settled):
            if may_include(layer_of(path)) is not None:
                nearest = max(units, key=lambda unit: (os.path.commonpath([unit.where, path]).count("/"),
                                                       unit.layer == layer_of(path)))
                alone.append(Unit(nearest.entry, path, os.path.join(root, path)))
        list(pool.map(lambda unit: unit.read(tree), alone))

    wrong = [f"{path}: {layer_of(path)}/ is in no layer; give it one in check_layers.py"
             for path in sorted(files) if may_include(layer_of(path)) is None]
    for unit in units + alone:
        allowed = may_include(unit.layer)
        if allowed is None:
            continue
        if unit.error:
            wrong.append(f"{unit.where}: the preprocessor cannot read it: {unit.error}")
        for target in sorted(unit.reads):
            if layer_of(target) not in allowed:
                chain = unit.chain(tree, target)
                through = f", through {', '.join(chain)}" if chain else ""
                wrong.append(f"{unit.where}: {unit.layer} includes {layer_of(target)}: {target}{through}")

    wrong = sorted(set(wrong))
    finish(wrong, f"{len(units)} compiled sources ({logged} read from the build's deps log) and {len(alone)} "
           f"other files read alone, {len(wrong)} includes from a layer above or beside")


if __name__ == "__main__":
    main()
