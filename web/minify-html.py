#!/usr/bin/env python3
"""Writes index.html without its comment lines and indentation: the page's
source keeps its comments, the download does not carry them.

Only whole lines go: a line that is one HTML, CSS or JavaScript comment.
Leading blanks mean nothing in the page's markup, styles or script.
"""
import re
import sys

COMMENT = re.compile(r"^(<!--.*-->|/\*.*\*/|//.*)$")


def main(source, target):
    with open(source, encoding="utf-8") as f:
        lines = [line.strip() for line in f]
    kept = [line for line in lines if line and not COMMENT.match(line)]
    with open(target, "w", encoding="utf-8") as f:
        f.write("\n".join(kept) + "\n")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: minify-html.py SOURCE TARGET")
    main(sys.argv[1], sys.argv[2])
