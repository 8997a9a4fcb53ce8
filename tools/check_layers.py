#!/usr/bin/env python3
"""Fails when a file below src/ includes a header of a higher layer.

Usage: check_layers.py SRC_DIR LAYER_TABLE

The table, written by CMakeLists.txt, has one entry a line:
  file PATH LAYER            the layer of each file below src/
  below LAYER LAYER...       the layers a layer may include besides its own
  tolerate PATH HEADER       an upward include still allowed to build
Every upward include is named with its file and line; the build fails on any
that is not tolerated. A tolerated include no longer met is named too.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    layer_of, below, tolerated = {}, {}, set()
    with open(path, encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if not words:
                continue
            if words[0] == "file":
                layer_of[words[1]] = words[2]
            elif words[0] == "below":
                below[words[1]] = set(words[2:])
            elif words[0] == "tolerate":
                tolerated.add((words[1], words[2]))
    return layer_of, below, tolerated


def resolve(src_dir, including_file, header):
    """The included file relative to src/, found as the compiler finds a quoted include."""
    for base in (os.path.dirname(including_file), ""):
        candidate = os.path.normpath(os.path.join(base, header))
        if os.path.isfile(os.path.join(src_dir, candidate)):
            return candidate
    return None


def main():
    src_dir, table_path = sys.argv[1], sys.argv[2]
    layer_of, below, tolerated = read_table(table_path)
    failures, tolerated_met = 0, set()
    for path in sorted(layer_of):
        layer = layer_of[path]
        with open(os.path.join(src_dir, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = resolve(src_dir, path, match.group(1))
                header_layer = layer_of.get(header) if header else None
                if header_layer is None or header_layer == layer or header_layer in below[layer]:
                    continue
                where = f"src/{path}:{number}: {layer} includes {header} of {header_layer}"
                if (path, header) in tolerated:
                    tolerated_met.add((path, header))
                    print(f"{where} (tolerated for now)")
                else:
                    failures += 1
                    print(where)
    for path, header in sorted(tolerated - tolerated_met):
        print(f"src/{path}: no longer includes {header}: remove it from KORVANE_TOLERATED_UPWARD_INCLUDES")
    if failures:
        print(f"{failures} include(s) run upward across the layers")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
