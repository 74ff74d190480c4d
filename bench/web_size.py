#!/usr/bin/python3
"""The page's download, gzipped, piece by piece and in all, against its goal.

    bench/web_size.py [PAGE] [--json FILE]

PAGE is the built page folder (default: build-web/page, which
`scripts/web.sh --build` makes). Every file is gzipped at level 9, as a
server would send it. Prints a markdown table: piece | files | raw | gzipped.
Standard library only.
"""
import argparse
import gzip
import json
import pathlib
import sys

GOAL_KB = 300
# Each file falls in the first piece whose test it passes.
PIECES = [
    ("wasm", lambda p: p.suffix == ".wasm"),
    ("glue (quibbix.js)", lambda p: p.name == "quibbix.js"),
    ("fonts", lambda p: p.parent.name == "fonts"),
    ("page and renderer", lambda p: True),
]


def measure(page):
    files = sorted(p for p in page.rglob("*") if p.is_file())
    if not files:
        sys.exit(f"web_size.py: no page in {page}: build it with scripts/web.sh --build")
    rows = {name: {"files": 0, "raw": 0, "gzipped": 0} for name, _ in PIECES}
    for file in files:
        data = file.read_bytes()
        name = next(name for name, test in PIECES if test(file.relative_to(page)))
        rows[name]["files"] += 1
        rows[name]["raw"] += len(data)
        rows[name]["gzipped"] += len(gzip.compress(data, compresslevel=9, mtime=0))
    return rows


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page", nargs="?", default="build-web/page")
    parser.add_argument("--json", help="also write the figures to this file")
    args = parser.parse_args()
    rows = measure(pathlib.Path(args.page))
    total = sum(row["gzipped"] for row in rows.values())
    print("| piece | files | raw kB | gzipped kB |")
    print("| --- | --- | --- | --- |")
    for name, row in rows.items():
        print(f"| {name} | {row['files']} | {row['raw'] / 1000:.1f} | {row['gzipped'] / 1000:.1f} |")
    meets = "yes" if total <= GOAL_KB * 1000 else "no"
    print(f"| **all** | | | **{total / 1000:.1f}** (goal {GOAL_KB}, meets: {meets}) |")
    if args.json:
        pathlib.Path(args.json).write_text(json.dumps({"pieces": rows, "gzipped": total, "goal": GOAL_KB * 1000}, indent=2))


if __name__ == "__main__":
    main()
