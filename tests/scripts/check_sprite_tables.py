#!/usr/bin/env python3
"""Fails when a product's sprite table, as the build writes it (<build>/resources/Korvo<Name>Assets/
sprite-sheets.cpp), and the picture tables the build draws its pictures from (resources/<name>/
pictures.tsv, and Korvo Pro's for the pictures a product shares with it) disagree: every row of a
sprite table must name a picture of those tables, once, with the grid (columns x rows) the table gives
it. The build takes each row's grid from the tables; this keeps what it writes in step with what is
packed.

usage: check_sprite_tables.py <source root> <build folder>
"""

import os
import re
import sys

from check_report import files_under, finish

ROW = re.compile(r'\{\s*"([^"]+)"\s*,\s*\{\s*(\d+)\s*,\s*(\d+)\s*\}\s*\}')


def picture_grids(table):
    """name -> "CxR" of every picture row of a picture table."""
    grids = {}
    with open(table, encoding="utf-8") as f:
        for line in f:
            if not line.strip() or line.startswith(("#", "+")):
                continue
            cells = line.rstrip("\n").split("\t")
            grids[cells[0]] = cells[2]
    return grids


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip())
    root, build = (os.path.realpath(arg) for arg in sys.argv[1:])
    sheets = files_under(build, "resources/Korvo*Assets/sprite-sheets.cpp")
    pro = picture_grids(os.path.join(root, "resources", "pro", "pictures.tsv"))

    wrong = []
    rows = 0
    for sheet in sheets:
        product = os.path.basename(os.path.dirname(sheet))[len("Korvo") : -len("Assets")].lower()
        table = os.path.join(root, "resources", product, "pictures.tsv")
        if not os.path.exists(table):
            wrong.append(f"{os.path.relpath(sheet, build)}: no picture table resources/{product}/pictures.tsv")
            continue
        own = picture_grids(table)
        with open(sheet, encoding="utf-8") as f:
            found = ROW.findall(f.read())
        if not found:
            wrong.append(f"{os.path.relpath(sheet, build)}: no row read")
        seen = set()
        for name, columns, rows_of in found:
            rows += 1
            where = f"{os.path.relpath(sheet, build)}: {name}"
            grid = own.get(name, pro.get(name))
            if name in seen:
                wrong.append(f"{where} has two rows")
            elif grid is None:
                wrong.append(f"{where} is a picture of neither resources/{product}/pictures.tsv nor Korvo Pro's")
            elif grid != f"{columns}x{rows_of}":
                wrong.append(f"{where} is cut {columns}x{rows_of}, its picture table says {grid}")
            seen.add(name)

    finish(wrong, f"{rows} rows of {len(sheets)} sprite tables checked, {len(wrong)} wrong")


if __name__ == "__main__":
    main()
