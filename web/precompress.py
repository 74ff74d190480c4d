#!/usr/bin/python3
"""Writes NAME.gz beside every file of the built page that gzip makes smaller,
so that a server sends it compressed without compressing it per request.

    precompress.py PAGE_FOLDER [STAMP]

zopfli when it is installed (the same gzip format, about 5 % smaller),
else gzip at level 9; the files carry no name or time, so a build of the
same page gives the same bytes. A .gz whose file is gone is removed.
"""
import gzip
import os
import shutil
import subprocess
import sys

# Compressed already: gzip would only make these larger.
SKIP = (".gz", ".woff2", ".png")


def compress(path):
    if shutil.which("zopfli"):
        return subprocess.run(["zopfli", "--gzip", "-c", path], check=True, capture_output=True).stdout
    with open(path, "rb") as source:
        return gzip.compress(source.read(), compresslevel=9, mtime=0)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit("usage: precompress.py PAGE_FOLDER [STAMP]")
    folder = sys.argv[1]
    for where, _, names in os.walk(folder):
        for name in names:
            path = os.path.join(where, name)
            if name.endswith(".gz"):
                if not os.path.exists(path[:-3]):
                    os.remove(path)
                continue
            if name.endswith(SKIP):
                continue
            packed = compress(path)
            if len(packed) < os.path.getsize(path):
                with open(path + ".gz", "wb") as out:
                    out.write(packed)
            elif os.path.exists(path + ".gz"):
                os.remove(path + ".gz")
    if len(sys.argv) == 3:
        with open(sys.argv[2], "w"):
            pass


if __name__ == "__main__":
    main()
