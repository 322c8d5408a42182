#!/usr/bin/env python3
"""Fails when a page of the docs names, between backticks, something the tree does not have: a path
(`dsp/Processor.h`, `tests/products/*.cpp`), a test (`Graph.SomeCase`, `Suite.*`, a prefix ending
in "…"), a `ctest -R <pattern>` that selects no test, a member (`Class::member`), or a name
(`PresetSetting`, `.Dulppr`) found in no source, build or resource file. What holds a blank or a
placeholder (`products/<name>/`) is prose, not a name.

A member is looked up in the class the page names: declared in the body of a class, struct or enum
of that name, in the tree or, given JUCE's modules folder, in JUCE's header of that name
(juce_<Class>.h). A member of a base class does not count, so the page names the class that declares
it. An owner that is no such type (a namespace: `kwfx::Graph`, `std::bad_alloc`) only needs a file
that names both.

usage: check_doc_names.py <source root> [--juce <JUCE modules folder>] <page>...
"""

import glob
import os
import re
import sys

from check_report import finish

SEARCHED = ("bridge", "dsp", "framework", "modules", "ui", "editor", "products", "tools", "tests", "bench",
            "cmake", "resources", "scripts")
TEXT = re.compile(r"(\.(h|cpp|py|sh|cmake|tsv|xml|txt|patch)|CMakeLists\.txt)$")
CODE = re.compile(r"\.(h|cpp)$")
IDENTIFIER = r"[A-Za-z_][A-Za-z0-9_]*"
TEST = re.compile(rf"^({IDENTIFIER})\.({IDENTIFIER}|\*)(…)?$")
MEMBER = re.compile(rf"^(?:{IDENTIFIER}::)+{IDENTIFIER}$")
NAME = re.compile(rf"^\.?{IDENTIFIER}$")
FILE = re.compile(r"(\.(h|cpp|py|sh|md|txt|cmake|tsv|xml|patch)|CMakeLists\.txt)$")
CTEST = re.compile(r"^(?:ctest )?-R (\S+)$")
# What the compiler does not read as declarations: comments, and the text of strings and characters.
NOT_DECLARED = re.compile(r"//[^\n]*|/\*.*?\*/|\"(?:\\.|[^\"\\\n])*\"|'(?:\\.|[^'\\\n])*'", re.DOTALL)
# A type's definition up to its opening brace; JUCE's have an export macro before the name.
TYPE = re.compile(rf"\b(?:class|struct|union|enum(?:\s+class|\s+struct)?)\s+(?:[A-Z][A-Z0-9_]*\s+)?({IDENTIFIER})"
                  r"\s*(?:final\s*)?(?::[^;{}]*)?\{")
PLAIN_ENUM = re.compile(r"\benum\s+(?!class\b|struct\b)")


class Types:
    """The names each class, struct or enum declares: the words of its body outside any inner brace
    (a member function's body, a nested type's, a member's initial value), and a plain enum's values,
    which the class names too."""

    def __init__(self, texts, juce):
        self.juce = juce
        self.declared = {}
        self.read_juce = set()
        for path, text in texts.items():
            if CODE.search(path):
                self.add(text)

    def add(self, text):
        text = NOT_DECLARED.sub(" ", text)
        for found in TYPE.finditer(text):
            depth, outside, start, enum = 1, [], found.end(), False
            for at in range(start, len(text)):
                if text[at] == "{":
                    if depth == 1 and PLAIN_ENUM.search(text[start:at].rsplit(";", 1)[-1]):
                        enum = True
                        continue
                    if depth == 1:
                        outside.append(text[start:at])
                    depth += 1
                elif text[at] == "}":
                    if enum and depth == 1:
                        enum = False
                        continue
                    depth -= 1
                    if depth == 1:
                        start = at + 1
                    elif depth == 0:
                        outside.append(text[start:at])
                        break
            words = set(re.findall(IDENTIFIER, " ".join(outside)))
            self.declared.setdefault(found.group(1), []).append(words)

    def members(self, owner):
        """The names each type called `owner` declares, one set per definition; none for a namespace."""
        if owner not in self.declared and self.juce and owner not in self.read_juce:
            self.read_juce.add(owner)
            for path in glob.glob(os.path.join(self.juce, "**", f"juce_{owner}.h"), recursive=True):
                with open(path, encoding="utf-8", errors="replace") as f:
                    self.add(f.read())
        return self.declared.get(owner, [])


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


def missing(name, root, texts, tests, types):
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
        for owner, member in zip(parts, parts[1:]):
            declared = types.members(owner)
            if declared and not any(member in names for names in declared):
                return f"{owner} declares no {member}"
        owner = parts[-2]
        if types.members(owner) or any(word_in(text, owner) and word_in(text, parts[-1]) for text in texts.values()):
            return None
        return f"no file names both {owner} and {parts[-1]}"
    if NAME.match(name):
        return None if any(word_in(text, name) for text in texts.values()) else "named nowhere in the tree"
    return None


def main():
    arguments = sys.argv[1:]
    juce = None
    if len(arguments) > 2 and arguments[1] == "--juce":
        juce = arguments.pop(2)
        arguments.pop(1)
    if len(arguments) < 2:
        sys.exit(__doc__.strip())
    root = os.path.realpath(arguments[0])
    texts = read_sources(root)
    tests = test_names(texts)
    types = Types(texts, juce)
    wrong = []
    checked = 0
    for page in arguments[1:]:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            lines = f.read().splitlines()
        for number, line in enumerate(lines, start=1):
            for name in re.findall(r"`([^`]+)`", line):
                checked += 1
                why = missing(name, root, texts, tests, types)
                if why:
                    wrong.append(f"{page}:{number}: `{name}`: {why}")
    finish(wrong, f"{checked} names checked, {len(wrong)} missing")


if __name__ == "__main__":
    main()
