#!/usr/bin/python3
"""Cuts DejaVu Sans and DejaVu Sans Bold down to the glyphs the game shows.

The characters are printable ASCII and the Latin letters of Western and
Central European languages (numbers, typed names), and every character of
the given text files (the scenes, the settings and the game's
own sources, whose string literals are its texts). The faces are written as
WOFF2 when python3-brotli is there, else as WOFF, beside a fonts.css that
names them. Latin Extended-A is a face of its own, behind a unicode-range,
so the browser fetches it only when such a letter is shown (a typed name):
the page's usual download stays without it. Run with Debian's python3, which
has fontTools (fonttools).
"""

import argparse
import pathlib
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

FACES = [("DejaVuSans", "normal"), ("DejaVuSans-Bold", "bold")]
# The family the page's renderer asks for: its own name, so that a DejaVu
# installed on the computer is never taken instead of the cut one.
FAMILY = "QuibbixDejaVu"
# Latin Extended-A: the face's name ends in this, and web_bench.py counts it apart.
EXTENDED = (0x100, 0x17F)
EXTENDED_SUFFIX = "-ext"


def characters(files):
    chars = {chr(c) for c in list(range(0x20, 0x7F)) + list(range(0xA0, 0x180))}
    for file in files:
        chars.update(pathlib.Path(file).read_text(encoding="utf-8"))
    return "".join(sorted(c for c in chars if c.isprintable() or c == " "))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--fonts", default="/usr/share/fonts/truetype/dejavu", help="folder of the .ttf faces")
    parser.add_argument("--out", required=True, help="folder to write the faces and fonts.css to")
    parser.add_argument("texts", nargs="+", help="files whose characters are kept")
    args = parser.parse_args()

    try:
        import brotli  # noqa: F401  (WOFF2's compression)
        flavor = "woff2"
    except ImportError:
        flavor = "woff"
    text = characters(args.texts)
    out = pathlib.Path(args.out)
    out.mkdir(parents=True, exist_ok=True)
    low, high = EXTENDED
    parts = [
        ("", "".join(c for c in text if not low <= ord(c) <= high), f"U+0-{low - 1:X}, U+{high + 1:X}-10FFFF"),
        (EXTENDED_SUFFIX, "".join(chr(c) for c in range(low, high + 1)), f"U+{low:X}-{high:X}"),
    ]
    css = []
    for name, weight in FACES:
        for suffix, part, unicode_range in parts:
            options = subset.Options()
            options.flavor = flavor
            # Canvas text needs no hinting and no names beyond the family's.
            options.hinting = False
            options.name_IDs = [1, 2]
            options.layout_features = ["kern", "liga"]
            # MATH: formula layout, which no text of the game uses.
            options.drop_tables += ["FFTM", "MATH"]
            font = TTFont(pathlib.Path(args.fonts) / f"{name}.ttf")
            subsetter = subset.Subsetter(options)
            subsetter.populate(text=part)
            subsetter.subset(font)
            target = out / f"{name}{suffix}.{flavor}"
            subset.save_font(font, str(target), options)
            css.append(
                "@font-face {\n"
                f'  font-family: "{FAMILY}";\n'
                f'  src: url("{target.name}") format("{flavor}");\n'
                f"  font-weight: {weight};\n"
                f"  unicode-range: {unicode_range};\n"
                "  font-display: block;\n"
                "}\n"
            )
    (out / "fonts.css").write_text("".join(css), encoding="utf-8")
    print(f"subset-fonts: {len(text)} characters, {flavor}", file=sys.stderr)


if __name__ == "__main__":
    main()
