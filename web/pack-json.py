#!/usr/bin/python3
"""Copies JSON files (one file, or a folder's tree) without the whitespace
between tokens. Strings and numbers are kept byte for byte: nothing is
parsed and printed again, so the game reads exactly the same values."""

import pathlib
import re
import sys

# A string (escapes and all) or a run of whitespace outside strings.
TOKEN = re.compile(r'("(?:\\.|[^"\\])*")|[ \t\r\n]+')


def pack(text):
    return TOKEN.sub(lambda m: m.group(1) or "", text)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: pack-json.py SOURCE TARGET (a file or a folder each)")
    source, target = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    files = [source] if source.is_file() else sorted(p for p in source.rglob("*") if p.is_file())
    for file in files:
        out = target if source.is_file() else target / file.relative_to(source)
        out.parent.mkdir(parents=True, exist_ok=True)
        text = file.read_text(encoding="utf-8")
        out.write_text(pack(text) if file.suffix == ".json" else text, encoding="utf-8")


if __name__ == "__main__":
    main()
