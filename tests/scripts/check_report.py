"""What the tree checks in this folder share: their one argument, the source root, and their report,
every wrong place on a line of its own, then a summary; exit status 1 when anything is wrong."""

import glob
import os
import sys


def source_root(usage):
    """The source root the check was given, or the usage and exit."""
    if len(sys.argv) != 2:
        sys.exit(usage.strip())
    return os.path.realpath(sys.argv[1])


def finish(wrong, summary):
    for text in wrong:
        print(text)
    print(summary)
    sys.exit(1 if wrong else 0)


def files_under(root, pattern):
    """The files the pattern names under the root, sorted; exits when there are none, so a moved
    folder cannot pass a check that then reads nothing."""
    found = sorted(glob.glob(os.path.join(root, pattern)))
    if not found:
        sys.exit(f"nothing under {root} matches {pattern}")
    return found
