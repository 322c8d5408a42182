#!/usr/bin/env python3
"""Fails when a page of the docs names, between backticks, something the tree does not have: a path
(`dsp/Processor.h`, `tests/products/*.cpp`), a test (`Graph.SomeCase`, `Suite.*`, a prefix ending
in "…"), a `ctest -R <pattern>` that selects no test, a member (`Class::member`: the member named in a
file that names the class), or a name (`PresetSetting`, `.Dulppr`) found in no source, build or
resource file. What holds a blank or a placeholder (`products/<name>/`) is prose, not a name.

usage: check_doc_names.py <source root> <page>...
"""

import glob
import os
import re
import sys

from check_report import finish

SEARCHED = ("bridge", "dsp", "framework", "modules", "ui", "editor", "products", "tools", "tests", "bench",
            "cmake", "resources", "scripts")
TEXT = re.compile(r"(\.(h|cpp|py|sh|cmake|tsv|xml|txt|patch)|CMakeLists\.txt)$")
IDENTIFIER = r"[A-Za-z_][A-Za-z0-9_]*"
TEST = re.compile(rf"^({IDENTIFIER})\.({IDENTIFIER}|\*)(…)?$")
MEMBER = re.compile(rf"^(?:{IDENTIFIER}::)+{IDENTIFIER}$")
NAME = re.compile(rf"^\.?{IDENTIFIER}$")
FILE = re.compile(r"(\.(h|cpp|py|sh|md|txt|cmake|tsv|xml|patch)|CMakeLists\.txt)$")
CTEST = re.compile(r"^(?:ctest )?-R (\S+)$")


def read_sources(root):
    """Every searched text file of the tree, by path."""
    texts = {}
    with open(os.path.join(root, "CMakeLists.txt"), encoding="utf-8") as f:
        texts["CMakeLists.txt"] = f.read()
    for top in SEARCHED:
        for folder, _, files in os.walk(os.path.join(root, top)):
            for name in files:
                if TEXT.search(name):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        texts[path] = f.read()
    return texts


def test_names(texts):
    """The gtest names (Suite.Case) and the names add_test gives, as ctest lists them."""
    names = set()
    for text in texts.values():
        for suite, case in re.findall(rf"\bTEST(?:_F|_P)?\s*\(\s*({IDENTIFIER})\s*,\s*({IDENTIFIER})", text):
            names.add(f"{suite}.{case}")
        names.update(re.findall(r"add_test\s*\(\s*NAME\s+\"?([^\s\")]+)", text))
    return names


def word_in(text, word):
    return re.search(rf"(?<![A-Za-z0-9_]){re.escape(word)}(?![A-Za-z0-9_])", text) is not None


def missing(name, root, texts, tests):
    """Why `name` is not in the tree, or None when it is (or is prose)."""
    pattern = CTEST.match(name)
    if pattern:
        selected = re.compile(pattern.group(1))
        return None if any(selected.search(test) for test in tests) else "selects no test"
    if " " in name or "<" in name:
        return None
    if "/" in name or FILE.search(name):
        # A bare file name ("editor.tsv") is found in any folder.
        where = name.rstrip("/") if "/" in name else os.path.join("**", name)
        return None if glob.glob(os.path.join(root, where), recursive=True) else "no such file"
    test = TEST.match(name)
    if test:
        suite, case, prefix = test.groups()
        if case == "*":
            found = any(t.startswith(suite + ".") for t in tests)
        else:
            found = any(t == f"{suite}.{case}" or (prefix and t.startswith(f"{suite}.{case}")) for t in tests)
        return None if found else "no such test"
    if MEMBER.match(name):
        parts = name.split("::")
        owner = parts[-2]
        if any(word_in(text, owner) and word_in(text, parts[-1]) for text in texts.values()):
            return None
        return f"no file names both {owner} and {parts[-1]}"
    if NAME.match(name):
        return None if any(word_in(text, name) for text in texts.values()) else "named nowhere in the tree"
    return None


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.strip())
    root = os.path.realpath(sys.argv[1])
    texts = read_sources(root)
    tests = test_names(texts)
    wrong = []
    checked = 0
    for page in sys.argv[2:]:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, start=1):
            for name in re.findall(r"`([^`]+)`", line):
                checked += 1
                why = missing(name, root, texts, tests)
                if why:
                    wrong.append(f"{page}:{number}: `{name}`: {why}")
    finish(wrong, f"{checked} names checked, {len(wrong)} missing")


if __name__ == "__main__":
    main()
