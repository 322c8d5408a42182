#!/usr/bin/env python3
"""Fails when a script or the build calls a program a fresh machine may not have. A fresh machine has
what a minimal Debian bookworm has (debootstrap --variant=minbase: the packages Debian marks Essential
or of Priority required) and what scripts/setup.sh --tests installs, nothing else.

Every program called by name in the tree's shell and Python scripts and CMake files (third_party/
and build folders aside) must have a row in scripts/programs.tsv: the program, its Debian package, and where a fresh
machine gets it, one of
  minbase   the package is Essential or required (checked with dpkg-query),
  setup     scripts/setup.sh --tests installs the package (checked with its --list),
  optional  no package: each script that calls the program first asks `command -v <program>`.
Where the program is installed, the package must be the one that installed it (or one it depends on
brings it), so a row cannot name the wrong package. A row that nothing calls fails too.

A program is a command's first word that is a plain name: not a path, an expansion, a builtin, a
function of the script or a target of the build. Commands are read after `;`, `&&`, `|`, `$(`, `then`
and the like, inside `sh -c '...'` and `trap '...'`, after env, exec, xargs, setarch and other
commands that run a command, after `find -exec`, and in the arguments of a script's own function
that runs "$@"; here-documents and comments are not read. In CMake files: the word after COMMAND,
find_program's names and find_package(Python3) (python3); in Python: the first item of a list given
to subprocess and the name given to shutil.which.

usage: check_programs.py <source root>
"""

import ast
import os
import re
import subprocess

from check_report import finish, source_root

TABLE = "scripts/programs.tsv"
SOURCES = ("CMakeLists.txt", ".cmake", ".sh", ".py")
SKIPPED_FOLDERS = {"third_party", ".git"}

BUILTINS = set(
    """. : [ alias bg bind break builtin caller cd command compgen complete continue declare dirs disown
    echo enable eval exec exit export false fc fg getopts hash help history jobs kill let local logout
    mapfile popd printf pushd pwd read readarray readonly return set shift shopt source suspend test
    times trap true type typeset ulimit umask unalias unset wait""".split())
KEYWORDS = {"if", "then", "elif", "else", "fi", "do", "done", "while", "until", "for", "in", "case",
            "esac", "select", "function", "time", "!", "{", "}", "[[", "]]", "coproc"}
# Commands that run the command in their arguments, with the options that take a value.
RUNNERS = {"env": {"-u", "-C", "-S"}, "exec": {"-a"}, "command": set(), "nice": {"-n"}, "nohup": set(),
           "xargs": {"-n", "-I", "-P", "-L", "-s", "-d", "-E", "-a"}, "sudo": {"-u", "-g"},
           "setarch": set(), "taskset": set(), "timeout": {"-s", "-k"}, "builtin": set(), "setsid": set(),
           "chrt": set()}
# Runners whose first argument is not an option and not the command (setarch's architecture,
# taskset's CPUs, timeout's duration, chrt's priority).
RUNNER_FIRST_ARGUMENT = {"setarch", "taskset", "timeout", "chrt"}
SHELLS = {"sh", "bash", "dash"}
CONTROL = {";", ";;", ";&", ";;&", "&", "&&", "||", "|", "|&", "(", ")", "\n"}


class Word:
    """A shell word: its text with quotes removed, whether any of it was quoted or expanded, the
    arrays it expands whole ("${name[@]}") and the scripts of its command substitutions, read when
    the word is (after the arrays assigned before it)."""

    def __init__(self):
        self.text = ""
        self.quoted = False
        self.expanded = False
        self.arrays = []
        self.scripts = []
        self.all_arguments = False  # "$@"


def here_documents_dropped(text):
    """The script without the bodies of its here-documents, which are data."""
    kept = []
    endings = []
    for line in text.split("\n"):
        if endings:
            dash, ending = endings[0]
            if (line.lstrip("\t") if dash else line) == ending:
                endings.pop(0)
            continue
        kept.append(line)
        for dash, _, ending in re.findall(r"(?<!<)<<(?!<)(-?)\s*(['\"]?)([A-Za-z_][A-Za-z0-9_]*)\2", line):
            endings.append((dash, ending))
    return "\n".join(kept)


def closing(text, i):
    """The index of the parenthesis that closes the one at text[i], past quotes and nesting."""
    depth = 0
    j = i
    while j < len(text):
        c = text[j]
        if c == "\\":
            j += 2
            continue
        if c == "'":
            j = text.index("'", j + 1)
        elif c == '"':
            j += 1
            while text[j] != '"':
                j += 2 if text[j] == "\\" else 1
        elif c == "#" and text[j - 1] in " \t\n":
            j = text.index("\n", j) - 1
        elif c == "(":
            depth += 1
        elif c == ")":
            depth -= 1
            if depth == 0:
                return j
        j += 1
    raise ValueError("a parenthesis is not closed")


class ShellReader:
    """Reads the programs a shell script runs, well enough for the scripts of this tree."""

    def __init__(self):
        self.programs = set()
        self.functions = set()
        self.argument_runners = set()
        self.arrays = {}
        self.runs_all_arguments = False

    def read_script(self, text, folder=None, root=None):
        """The programs the script runs; folder and root: where the script and the tree are, to read
        the functions of the files it sources ('. "$(dirname "$0")/<file>"', or '. <path from the root>')."""
        text = here_documents_dropped(text)
        for beside, sourced in re.findall(r'(?m)^\s*(?:\.|source)\s+"?(\$\(dirname "\$0"\)/)?([^"\s]+)"?\s*$', text):
            # Beside the script, or from the root, where the scripts that source a file cd first.
            path = os.path.join(folder if beside else root, sourced) if folder and root else None
            if path and os.path.isfile(path):
                with open(path, encoding="utf-8") as file:
                    self.functions |= set(re.findall(r"(?m)^\s*(?:function\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\(\)", file.read()))
        bodies = {}
        for match in re.finditer(r"(?m)^\s*(?:function\s+)?([A-Za-z_][A-Za-z0-9_]*)\s*\(\)\s*\{", text):
            self.functions.add(match.group(1))
            bodies[match.group(1)] = text[match.end() : self.body_end(text, match.end()) - 1]
        # A function whose body runs "$@" (itself, or through env and the like) runs its arguments.
        for name, body in bodies.items():
            reader = ShellReader()
            reader.functions = self.functions
            reader.read(body)
            if reader.runs_all_arguments:
                self.argument_runners.add(name)
        self.read(text)
        return self.programs

    @staticmethod
    def body_end(text, start):
        depth = 1
        j = start
        while j < len(text) and depth:
            if text[j] == "{":
                depth += 1
            elif text[j] == "}":
                depth -= 1
            j += 1
        return j

    def read(self, text):
        self.commands(self.tokenize(text))

    def tokenize(self, text):
        """Words, operators and redirections; the scripts inside $(...), `...` and <(...) are read as
        they are met."""
        tokens = []
        word = None
        i = 0
        n = len(text)

        def end_word():
            nonlocal word
            if word is not None:
                tokens.append(word)
                word = None

        while i < n:
            c = text[i]
            if c == "\\" and i + 1 < n:
                if text[i + 1] != "\n":
                    word = word or Word()
                    word.text += text[i + 1]
                    word.quoted = True
                i += 2
            elif c in " \t":
                end_word()
                i += 1
            elif c == "#" and word is None:
                i = text.find("\n", i)
                i = n if i < 0 else i
            elif c == "'":
                word = word or Word()
                j = text.index("'", i + 1)
                word.text += text[i + 1 : j]
                word.quoted = True
                i = j + 1
            elif c == '"':
                word = word or Word()
                word.quoted = True
                i += 1
                while text[i] != '"':
                    if text[i] == "\\":
                        word.text += text[i + 1]
                        i += 2
                    elif text[i] in "$`":
                        i = self.expansion(text, i, word)
                    else:
                        word.text += text[i]
                        i += 1
                i += 1
            elif c in "$`":
                word = word or Word()
                i = self.expansion(text, i, word)
            elif c in "<>" and i + 1 < n and text[i + 1] == "(":
                j = closing(text, i + 1)
                word = word or Word()
                word.scripts.append(text[i + 2 : j])
                word.expanded = True
                i = j + 1
            elif c in "<>" or (c == "&" and text.startswith("&>", i)):
                # A redirection: its operator and its target are no part of the command.
                if word is not None and re.fullmatch(r"[0-9]+", word.text) and not word.quoted:
                    word = None
                end_word()
                j = i
                while j < n and text[j] in "<>&-0123456789":
                    j += 1
                tokens.append(("redirect", text[i:j]))
                i = j
            elif c in ";&|()\n":
                end_word()
                if text.startswith("((", i):
                    j = text.index("))", i)
                    tokens.append(("arithmetic", text[i + 2 : j]))
                    i = j + 2
                    continue
                operator = next(o for o in (";;&", ";;", ";&", "&&", "||", "|&", c) if text.startswith(o, i))
                tokens.append(operator)
                i += len(operator)
            else:
                word = word or Word()
                word.text += c
                i += 1
        end_word()
        return tokens

    def expansion(self, text, i, word):
        """Reads the expansion at text[i] ($... or `...`), and the script of a command substitution;
        returns where it ends."""
        word.expanded = True
        if text[i] == "`":
            j = text.index("`", i + 1)
            word.scripts.append(text[i + 1 : j])
            return j + 1
        if text.startswith("$((", i):
            return text.index("))", i) + 2
        if text.startswith("$(", i):
            j = closing(text, i + 1)
            word.scripts.append(text[i + 2 : j])
            return j + 1
        if text.startswith("${", i):
            j = i + 2
            depth = 1
            while depth:
                if text.startswith("$(", j):
                    j = closing(text, j + 1)
                elif text.startswith("${", j):
                    depth += 1
                    j += 1
                elif text[j] == "}":
                    depth -= 1
                j += 1
            array = re.fullmatch(r"\$\{([A-Za-z_][A-Za-z0-9_]*)\[@\]\}", text[i:j])
            if array:
                word.arrays.append(array.group(1))
            word.all_arguments = word.all_arguments or text[i:j] == "${@}"
            return j
        match = re.compile(r"\$([A-Za-z_][A-Za-z0-9_]*|[0-9@*#?$!-])").match(text, i)
        word.all_arguments = word.all_arguments or (match is not None and match.group(1) == "@")
        return match.end() if match else i + 1

    def commands(self, tokens):
        """Reads each command among the tokens."""
        at_start = True
        case = None  # None, "subject" (up to "in") or "pattern" (up to ")")
        in_for = False
        read_up_to = 0
        i = 0
        while i < len(tokens):
            # The command substitutions of every word up to here, in the script's order.
            for token in tokens[read_up_to : i + 1]:
                for script in token.scripts if isinstance(token, Word) else ():
                    self.read(script)
            read_up_to = max(read_up_to, i + 1)
            token = tokens[i]
            if isinstance(token, tuple):
                skip_target = token[0] == "redirect" and i + 1 < len(tokens) and isinstance(tokens[i + 1], Word)
                i += 2 if skip_target else 1
                continue
            if isinstance(token, str):
                if case == "pattern":
                    if token == ")":
                        case = None
                        at_start = True
                elif token in (";;", ";&", ";;&"):
                    case = "pattern"
                elif token in CONTROL:
                    at_start = True
                    in_for = in_for and token not in ("\n", ";")
                i += 1
                continue
            text = token.text
            plain = not token.quoted and not token.expanded
            if case == "pattern":
                if plain and text == "esac":
                    case = None
                    at_start = False
                i += 1
                continue
            if case == "subject" or in_for:
                case = "pattern" if case == "subject" and plain and text == "in" else case
                if in_for and plain and text == "do":
                    in_for = False
                    at_start = True
                i += 1
                continue
            if not at_start:
                i += 1
                continue
            if plain and i + 2 < len(tokens) and tokens[i + 1] == "(" and tokens[i + 2] == ")":
                i += 3  # a function's name() before its body
                continue
            if plain and text == "function":
                i += 2
                continue
            if plain and text == "case":
                case = "subject"
                i += 1
                continue
            if plain and text in ("for", "select"):
                in_for = True
                i += 1
                continue
            if plain and text == "[[":
                while not (isinstance(tokens[i], Word) and tokens[i].text == "]]"):
                    i += 1
                at_start = False
                i += 1
                continue
            if plain and text in KEYWORDS:
                i += 1
                continue
            assignment = re.fullmatch(r"([A-Za-z_][A-Za-z0-9_]*)(\[[^]]*\])?(\+?)=.*", text)
            if assignment and not text.startswith(("'", '"')):
                # An assignment before a command, or alone; an array's items follow in parentheses.
                if text.endswith("=") and i + 1 < len(tokens) and tokens[i + 1] == "(":
                    end = tokens.index(")", i)
                    if not assignment.group(3):
                        self.arrays.setdefault(assignment.group(1), []).append(
                            [t for t in tokens[i + 2 : end] if isinstance(t, Word)])
                    i = end
                i += 1
                continue
            end = i
            while end < len(tokens) and not (isinstance(tokens[end], str) and tokens[end] in CONTROL):
                end += 1
            words = []
            for k in range(i, end):
                previous = tokens[k - 1] if k > i else None
                if isinstance(tokens[k], Word) and not (isinstance(previous, tuple) and previous[0] == "redirect"):
                    words.append(tokens[k])
            for token in tokens[read_up_to:end]:
                for script in token.scripts if isinstance(token, Word) else ():
                    self.read(script)
            read_up_to = end
            self.command(words)
            at_start = False
            i = end

    def command(self, words, depth=0):
        """Notes the program a command's words run."""
        while words and depth < 8:
            first = words[0]
            name = first.text
            if first.expanded:
                self.runs_all_arguments = self.runs_all_arguments or (first.all_arguments and name == "")
                # "${name[@]}" of an array the script filled with literal items stands for them.
                if name == "" and len(first.arrays) == 1 and first.arrays[0] in self.arrays:
                    for items in self.arrays[first.arrays[0]]:
                        self.command(items + words[1:], depth + 1)
                return
            if name in self.functions:
                if name in self.argument_runners:
                    # Its first plain argument starts the command it runs.
                    for k, word in enumerate(words[1:], start=1):
                        if not (word.quoted or word.expanded or word.text.startswith("-") or "=" in word.text
                                or word.text.isdigit()):
                            self.command(words[k:], depth + 1)
                            break
                return
            if name == "cmake":
                # The generator and compilers a configuration names are programs the build runs.
                texts = [word.text for word in words if not word.expanded]
                if "Ninja" in texts and "-G" in texts:
                    self.programs.add("ninja")
                for text in texts:
                    compiler = re.fullmatch(r"-DCMAKE_[A-Z]+_COMPILER=([^/]+)", text)
                    if compiler:
                        self.programs.add(compiler.group(1))
            if name in SHELLS and len(words) > 2 and words[1].text == "-c":
                self.programs.add(name)
                if not words[2].expanded:
                    self.read(words[2].text)
                return
            if name == "trap":
                if len(words) > 1 and not words[1].expanded:
                    self.read(words[1].text)
                return
            if name == "find":
                self.programs.add(name)
                for k, word in enumerate(words):
                    if word.text in ("-exec", "-execdir", "-ok"):
                        end = next((m for m in range(k + 1, len(words)) if words[m].text in (";", "+")), len(words))
                        self.command(words[k + 1 : end], depth + 1)
                return
            if name in RUNNERS and not (name == "command" and len(words) > 1 and words[1].text in ("-v", "-V")):
                if name not in BUILTINS:
                    self.programs.add(name)
                rest = words[1:]
                if name in RUNNER_FIRST_ARGUMENT:
                    while rest and rest[0].text.startswith("-"):
                        rest = rest[1:]
                    rest = rest[1:]
                while rest:
                    text = rest[0].text
                    if text in RUNNERS[name]:
                        rest = rest[2:]
                    elif text.startswith("-") or (name == "env" and "=" in text):
                        rest = rest[1:]
                    else:
                        break
                words = rest
                continue
            if name and name not in BUILTINS and name not in KEYWORDS and "/" not in name:
                self.programs.add(name)
            return


def shell_programs(text, folder=None, root=None):
    return ShellReader().read_script(text, folder, root)


def cmake_programs(text, targets):
    """The programs a CMake file names after COMMAND, in find_program and find_package(Python3)."""
    found = set()
    arguments = re.findall(r'"(?:[^"\\]|\\.)*"|#[^\n]*|[^\s()"#]+|[()]', text)
    arguments = [argument for argument in arguments if not argument.startswith("#")]
    for k, argument in enumerate(arguments):
        if argument == "COMMAND" and k + 1 < len(arguments):
            program = arguments[k + 1]
            quoted = program.startswith('"')
            program = program.strip('"')
            if program in SHELLS and k + 3 < len(arguments) and arguments[k + 2] == "-c":
                found.add(program)
                script = arguments[k + 3]
                if script.startswith('"'):
                    script = re.sub(r'\\(.)', r"\1", script[1:-1])
                # CMake's variables and generator expressions stand for words the shell does not see.
                while re.search(r"\$\{[^{}]*\}|\$<[^<>]*>", script):
                    script = re.sub(r"\$\{[^{}]*\}|\$<[^<>]*>", "$CMAKE_", script)
                found |= shell_programs(script)
                continue
            if "$" in program or "/" in program or program in targets or (quoted and " " in program):
                continue
            found.add(program)
    for match in re.finditer(r"find_program\s*\(\s*\w+\s+(?:NAMES\s+)?([^\s)]+)", text):
        found.add(match.group(1).strip('"'))
    if re.search(r"find_package\s*\(\s*Python3\b[^)]*Interpreter", text):
        found.add("python3")
    return found


def cmake_targets(texts):
    names = set()
    for text in texts:
        names |= set(re.findall(r"add_(?:executable|custom_target|library)\s*\(\s*([A-Za-z0-9_.+-]+)", text))
    return names


def python_programs(text):
    """The first item of a literal list given to subprocess, and the name given to shutil.which
    (a module constant is read through)."""
    tree = ast.parse(text)
    constants = {}
    for node in tree.body:
        if isinstance(node, ast.Assign) and isinstance(node.value, ast.Constant) and isinstance(node.value.value, str):
            for target in node.targets:
                if isinstance(target, ast.Name):
                    constants[target.id] = node.value.value

    def value(node):
        if isinstance(node, ast.Constant) and isinstance(node.value, str):
            return node.value
        if isinstance(node, ast.Name):
            return constants.get(node.id)
        return None

    found = set()
    for node in ast.walk(tree):
        if not isinstance(node, ast.Call) or not isinstance(node.func, ast.Attribute):
            continue
        owner = node.func.value.id if isinstance(node.func.value, ast.Name) else None
        if owner == "shutil" and node.func.attr == "which" and node.args:
            name = value(node.args[0])
            if name:
                found.add(name)
        elif owner == "subprocess" and node.args:
            first = node.args[0]
            while isinstance(first, ast.BinOp):
                first = first.left
            if isinstance(first, ast.List) and first.elts:
                name = value(first.elts[0])
                if name and "/" not in name:
                    found.add(name)
    return found


def tracked_sources(root):
    """The tree's shell and Python scripts and CMake files, third_party/ aside, relative to the root."""
    found = []
    for folder, subfolders, files in os.walk(root):
        relative_folder = os.path.relpath(folder, root)
        subfolders[:] = sorted(d for d in subfolders if d not in SKIPPED_FOLDERS and not d.startswith("build")
                               and not (relative_folder == "." and d == "node_modules"))
        for name in sorted(files):
            path = os.path.normpath(os.path.join(relative_folder, name))
            if name.endswith(SOURCES) or (relative_folder == ".ci" and name == "run"):
                found.append(path)
    return found


def programs_called(root):
    """{program: [the files that call it]}, and {test script: the programs it names to `needs`}."""
    sources = tracked_sources(root)
    texts = {path: open(os.path.join(root, path), encoding="utf-8").read() for path in sources}
    targets = cmake_targets(text for path, text in texts.items() if not path.endswith((".sh", ".py", "run")))
    called = {}
    for path, text in texts.items():
        if path.endswith(".py"):
            programs = python_programs(text)
        elif path.endswith((".sh", "run")):
            programs = shell_programs(text, os.path.dirname(os.path.join(root, path)), root)
        else:
            programs = cmake_programs(text, targets)
        for program in programs:
            called.setdefault(program, []).append(path)
    needed = {path: set(" ".join(re.findall(r"(?m)^\s*needs\s+(.*)$", text)).split())
              for path, text in texts.items() if path.startswith("tests" + os.sep) and path.endswith(".sh")}
    return called, needed


def read_table(root):
    """[(line number, program, package, where a fresh machine gets it)] of scripts/programs.tsv."""
    rows = []
    with open(os.path.join(root, TABLE), encoding="utf-8") as table:
        for number, line in enumerate(table, start=1):
            line = line.rstrip("\n")
            if line and not line.startswith("#"):
                rows.append((number, *line.split("\t")))
    return rows


def installed_packages():
    """{package: (Essential, Priority, [the packages it depends on])} of every installed package."""
    listing = subprocess.run(["dpkg-query", "-W", "-f", "${Package}\t${Essential}\t${Priority}\t${Depends}, ${Pre-Depends}\t${db:Status-Abbrev}\n"],
                             capture_output=True, text=True, check=True).stdout
    packages = {}
    for line in listing.splitlines():
        name, essential, priority, depends, status = line.split("\t")
        if not status.startswith("ii"):
            continue
        names = re.findall(r"(?:^|[,|])\s*([a-z0-9][a-z0-9+.-]+)", depends)
        packages[name] = (essential, priority, names)
    return packages


def brought_by(package, packages):
    """The package and every package it depends on, however deep."""
    seen = set()
    waiting = [package]
    while waiting:
        name = waiting.pop()
        if name in seen or name not in packages:
            continue
        seen.add(name)
        waiting += packages[name][2]
    return seen


def owners(programs):
    """{program: (the installed package that holds it in Debian's folders for programs, or None; the
    file found, or None)}, from one dpkg-query over every file (a query per file took seconds)."""
    found = {}
    candidates = {}
    for program in programs:
        for folder in ("/usr/bin", "/bin", "/usr/sbin", "/sbin"):
            path = os.path.join(folder, program)
            if os.path.exists(path):
                real = os.path.realpath(path)
                names = {path, real}
                # Debian's lists name a program under /bin or /usr/bin, whichever it was built with.
                names |= {name[4:] if name.startswith("/usr/") else "/usr" + name for name in set(names)}
                found[program] = path
                candidates[program] = names
                break
    listing = subprocess.run(["dpkg-query", "-S", *sorted(set().union(*candidates.values()))],
                             capture_output=True, text=True).stdout
    holders = {}
    for line in listing.splitlines():
        if not line.startswith("diversion ") and ": " in line:
            packages, path = line.split(": ", 1)
            holders[path] = packages.split(",")[0].strip().split(":")[0]
    return {program: (next((holders[name] for name in sorted(candidates.get(program, ())) if name in holders), None),
                      found.get(program)) for program in programs}


def check(root):
    called, needed = programs_called(root)
    rows = read_table(root)
    setup_packages = set(subprocess.run([os.path.join(root, "scripts/setup.sh"), "--tests", "--list"],
                                        capture_output=True, text=True, check=True).stdout.split())
    packages = installed_packages()
    holders = owners([row[1] for row in rows if len(row) > 1])
    wrong = []
    listed = {}
    for number, *fields in rows:
        where = f"{TABLE}:{number}"
        if len(fields) != 3:
            wrong.append(f"{where}: a row is a program, its package and where a fresh machine gets it, by tabs")
            continue
        program, package, source = fields
        listed[program] = (package, source)
        users = called.get(program)
        if not users:
            wrong.append(f"{where}: {program}: no script or CMake file calls it")
            continue
        if source == "optional":
            unasked = [path for path in users if f"command -v {program}" not in open(os.path.join(root, path)).read()]
            if package != "-" or unasked:
                wrong.append(f"{where}: {program} is optional (its package \"-\"), but {', '.join(unasked) or 'the row'} "
                             f"calls it without asking `command -v {program}` first")
            continue
        if source == "minbase":
            essential, priority, _ = packages.get(package, ("", "", []))
            if essential != "yes" and priority != "required":
                wrong.append(f"{where}: {program}: {package} is not in a minimal Debian (Essential or of Priority "
                             f"required){'' if package in packages else '; it is not installed here'}")
        elif source == "setup":
            if package not in setup_packages:
                wrong.append(f"{where}: {program}: scripts/setup.sh --tests does not install {package}")
            for path in users:
                if path in needed and program not in needed[path]:
                    wrong.append(f"{path} calls {program} without `needs {program}` first (tests/scripts/needs.sh)")
        else:
            wrong.append(f"{where}: {program}: \"{source}\" is none of minbase, setup, optional")
            continue
        holder, path = holders[program]
        if path is None:
            wrong.append(f"{where}: {program} is not installed ({package}): run scripts/setup.sh --tests")
        elif holder not in brought_by(package, packages):
            wrong.append(f"{where}: {program} ({path}) comes with {holder or 'no Debian package'}, "
                         f"which {package} does not bring")
    for program, users in sorted(called.items()):
        if program not in listed:
            wrong.append(f"{program}: called by {', '.join(sorted(users))}, has no row in {TABLE}")
    return wrong, len(called)


def main():
    root = source_root(__doc__)
    wrong, count = check(root)
    finish(wrong, f"{count} programs called, {len(wrong)} wrong")


if __name__ == "__main__":
    main()
