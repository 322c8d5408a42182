#!/usr/bin/env python3
"""Fails when the sources of one unity-built program would see each other's file-local names.

A unity build compiles several sources as one: every `namespace { }` becomes the same namespace, so
a helper of one file can clash with, or silently win overload resolution over, a helper of the same
name in another. This lists what each source declares at namespace scope (functions, types,
enumerators, constants, aliases and macros, qualified by the named namespaces around them) and fails
when two sources declare the same name, naming both. It also fails on what leaks into the sources
after it: a `using namespace` outside any named namespace, and a macro still defined at file end.

    check_unity_names.py <program> <source>...
"""

import re
import sys

IDENT = r"[A-Za-z_]\w*"


def strip_code(text):
    """The text without comments and string or character literals, newlines kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("\n" * text.count("\n", i, j))
            i = j
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = ")" + text[i + 2:open_paren] + '"'
            j = text.find(delimiter, open_paren)
            j = n if j < 0 else j + len(delimiter)
            out.append('""' + "\n" * text.count("\n", i, j))
            i = j
        elif c in "\"'":
            # A digit separator (1'000) is no character literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and i + 1 < n and text[i + 1].isalnum():
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == "\\" else 1
            out.append(c + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def skip_template_header(head):
    """The declaration after any `template <...>` in front of it."""
    while head.startswith("template"):
        start = head.find("<")
        if start < 0:
            return head
        depth = 0
        for k in range(start, len(head)):
            if head[k] == "<":
                depth += 1
            elif head[k] == ">":
                depth -= 1
                if depth == 0:
                    head = head[k + 1:].strip()
                    break
        else:
            return head
    return head


def at_top_level(text, targets):
    """The index of the first of targets outside (), <> and [], or -1."""
    depth = 0
    for k, ch in enumerate(text):
        if depth == 0 and ch in targets:
            return k
        if ch in "([<":
            depth += 1
        elif ch in ")]>":
            depth = max(0, depth - 1)
    return -1


def declared_name(head):
    """(kind, name) of the declaration whose text before its `;` or `{` is head, or None."""
    head = " ".join(head.split())
    if not head or head.startswith(("static_assert", "extern \"C\"", "friend ")):
        return None
    if head.startswith("template <>") or head.startswith("template<>"):
        return None
    head = skip_template_header(head)
    m = re.match(r"using namespace ([\w:]+)$", head)
    if m:
        return ("using namespace", m.group(1))
    m = re.match(r"using (" + IDENT + r")\s*=", head)
    if m:
        return ("alias", m.group(1))
    if head.startswith("using "):
        return None
    m = re.match(r"(?:typedef .*\b)(" + IDENT + r")$", head)
    if m:
        return ("alias", m.group(1))
    m = re.match(r"(class|struct|union|enum(?: class| struct)?)\s+(?:\[\[[^\]]*\]\]\s*)?(" + IDENT + r")"
                 r"\s*(?:final\s*)?(?::.*)?$", head)
    if m:
        return ("type", m.group(2))
    # gtest's TEST, TEST_F, TEST_P and the like register their cases by name; gtest keeps those apart.
    if re.match(r"[A-Z_]+\s*\(", head):
        return None
    paren = at_top_level(head.replace("operator()", "operator@@"), "(")
    equals = -1
    for m in re.finditer(r"(?<![=!<>+\-*/%&|^])=(?!=)", head):
        if not re.search(r"operator\s*$", head[: m.start()]):
            equals = m.start()
            break
    if equals >= 0 and (paren < 0 or equals < paren):
        before = re.sub(r"\[[^\]]*\]\s*$", "", head[:equals].rstrip())
        m = re.search(r"(" + IDENT + r")\s*$", before)
        return ("variable", m.group(1)) if m else None
    if paren >= 0:
        before = head[:paren].replace("operator@@", "operator()")
        m = re.search(r"(operator\s*\S+|" + IDENT + r")\s*$", before)
        if not m:
            return None
        if before[: m.start()].rstrip().endswith("::"):
            return None  # an out-of-line member: its class is the file's name
        return ("function", m.group(1).replace(" ", ""))
    before = re.sub(r"\[[^\]]*\]\s*$", "", head)
    m = re.search(r"(" + IDENT + r")\s*$", before)
    if m and " " in before.strip():
        return ("variable", m.group(1))
    return None


def scan(path):
    """What the source declares at namespace scope: [(qualified name, kind, line)], leaks: [(what, line)]."""
    with open(path, encoding="utf-8") as f:
        text = strip_code(f.read())

    names, leaks, defined = [], [], {}
    lines = text.split("\n")
    code_lines = []
    k = 0
    while k < len(lines):
        line = lines[k]
        start = k
        while line.endswith("\\") and k + 1 < len(lines):
            k += 1
            line = line[:-1] + " " + lines[k]
        m = re.match(r"\s*#\s*(define|undef)\s+(" + IDENT + ")", line)
        if m and m.group(1) == "define":
            defined[m.group(2)] = start + 1
            names.append((m.group(2), "macro", start + 1))
        elif m:
            defined.pop(m.group(2), None)
        code_lines.extend([""] * (k - start + 1) if line.lstrip().startswith("#") else [line] + [""] * (k - start))
        k += 1
    m = re.search(r"^[ \t]*#[ \t]*include[ \t]*<X11/", text, re.M)
    if m:
        leaks.append(("an Xlib header defines plain macros (None, Bool, KeyPress...)", text.count("\n", 0, m.start()) + 1))
    for macro, line in defined.items():
        leaks.append(("#define " + macro + " is not #undef'd at file end", line))

    code = "\n".join(code_lines)
    scopes = []  # for each open brace: a namespace's name ("" when anonymous), or None for any other block
    head, head_line = "", 1
    skip_to_semicolon = False
    line_no = 1
    block_depth = 0  # braces open inside the innermost non-namespace block
    paren_depth = 0  # parentheses open in the declaration being read

    def namespace_path():
        return "::".join(s for s in scopes if s)

    def record(declaration, line):
        if declaration is None:
            return
        kind, name = declaration
        if kind == "using namespace":
            if not namespace_path():
                leaks.append(("using namespace " + name + " outside a named namespace", line))
            return
        path = namespace_path()
        names.append(((path + "::" if path else "") + name, kind, line))

    i = 0
    while i < len(code):
        c = code[i]
        if c == "\n":
            line_no += 1
        if block_depth:
            if c == "{":
                block_depth += 1
            elif c == "}":
                block_depth -= 1
                if block_depth == 0:
                    head = head.rstrip()
                    if not skip_to_semicolon:
                        head, head_line = "", line_no
            i += 1
            continue
        if c in "()":
            paren_depth += 1 if c == "(" else -1
        if paren_depth > 0:
            head += c  # a lambda's or a braced argument's braces, say
            i += 1
            continue
        if c == "{":
            stripped = " ".join(head.split())
            m = re.match(r"(?:inline )?namespace\s*([\w:]*)$", stripped)
            if m or stripped == 'extern "C"':
                scopes.append(m.group(1) if m else "")
                head, head_line = "", line_no
            else:
                if not skip_to_semicolon:
                    declaration = declared_name(stripped)
                    record(declaration, head_line)
                    if re.match(r"(typedef )?enum\s+(?!class\b|struct\b)", stripped):
                        end = code.find("}", i)
                        for enumerator in re.findall(r"(?:^|,)\s*(" + IDENT + r")", code[i + 1:end]):
                            record(("enumerator", enumerator), head_line)
                    # A type or an initialised variable ends at its `;`; a function's body ends it.
                    is_function = declaration is not None and declaration[0] == "function"
                    skip_to_semicolon = not is_function and not re.match(r"[A-Z_]+\s*\(", stripped)
                block_depth = 1
            i += 1
            continue
        if c == "}":
            if scopes:
                scopes.pop()
            head, head_line, skip_to_semicolon = "", line_no, False
            i += 1
            continue
        if c == ";":
            if not skip_to_semicolon:
                record(declared_name(head), head_line)
            head, head_line, skip_to_semicolon = "", line_no, False
            i += 1
            continue
        if not head.strip() and not c.isspace():
            head_line = line_no
        head += c
        i += 1
    return names, leaks


def main():
    if len(sys.argv) < 3:
        print(__doc__)
        return 2
    program, sources = sys.argv[1], sys.argv[2:]
    owners = {}
    problems = []
    for source in sources:
        names, leaks = scan(source)
        for what, line in leaks:
            problems.append(f"{source}:{line}: {what}; it reaches the sources after it in {program}'s unity build")
        seen = set()
        for name, kind, line in names:
            if name in seen:
                continue  # overloads and declarations of one file's own name
            seen.add(name)
            owners.setdefault(name, []).append((source, line, kind))
    for name, places in sorted(owners.items()):
        if len(places) > 1:
            where = " and ".join(f"{s}:{l} ({k})" for s, l, k in places)
            problems.append(f"{program}: '{name}' is declared by {where}")
    for problem in problems:
        print(problem)
    if problems:
        print(f"{len(problems)} name clashes or leaks in {program}'s unity build: give each file's own names "
              "a name of their own, or put them in a namespace named after the file")
        return 1
    print(f"{program}: {len(sources)} sources, no shared file-scope names")
    return 0


if __name__ == "__main__":
    sys.exit(main())
