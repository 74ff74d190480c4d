#!/usr/bin/env python3
"""Formats scene files for reading and diffing: two-space indents, one key per
line, and the numbers of a vector or colour, or a button's key names, on one
line.

    scripts/format-scenes.py assets/scenes/*.json assets/scenes/main/*.json
    scripts/format-scenes.py --check FILE...   # exit 1 if a file would change
"""
import json
import sys


def number(value):
    return isinstance(value, (int, float)) and not isinstance(value, bool)


def flat(value):
    """A vector, a colour, or a short list of words (a button's key names)."""
    if not isinstance(value, list):
        return False
    if all(number(v) for v in value):
        return True
    return all(isinstance(v, str) for v in value) and len(json.dumps(value, ensure_ascii=False)) <= 48


def short(value):
    """Small objects of plain values (a rectangle, a colour, a binding) stay on one line too."""
    if not isinstance(value, dict) or not all(flat(v) or not isinstance(v, (dict, list)) for v in value.values()):
        return False
    return len(json.dumps(value, ensure_ascii=False, separators=(", ", ": "))) <= 96


def render(value, indent=0):
    pad = "  " * indent
    inner = "  " * (indent + 1)
    if flat(value) or short(value):
        return json.dumps(value, ensure_ascii=False, separators=(", ", ": "))
    if isinstance(value, dict):
        if not value:
            return "{}"
        items = [inner + json.dumps(k, ensure_ascii=False) + ": " + render(v, indent + 1) for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + pad + "}"
    if isinstance(value, list):
        if not value:
            return "[]"
        return "[\n" + ",\n".join(inner + render(v, indent + 1) for v in value) + "\n" + pad + "]"
    return json.dumps(value, ensure_ascii=False)


def main(argv):
    check = "--check" in argv
    files = [a for a in argv if a != "--check"]
    changed = []
    for name in files:
        with open(name, encoding="utf-8") as f:
            text = f.read()
        formatted = render(json.loads(text)) + "\n"
        if formatted != text:
            changed.append(name)
            if not check:
                with open(name, "w", encoding="utf-8") as f:
                    f.write(formatted)
    if check and changed:
        print("not formatted: " + " ".join(changed), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
