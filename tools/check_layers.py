#!/usr/bin/env python3
"""Fails when a file below src/ includes a header of a higher layer, or of a
folder that comes after its own in its layer.

Usage: check_layers.py SRC_DIR LAYER_TABLE

The table, written by CMakeLists.txt, has one entry a line:
  file PATH LAYER FOLDER     the layer and folder of each file below src/
  below LAYER LAYER...       the layers a layer may include besides its own
  folder FOLDER FOLDER...    the folders of its own layer a folder may include
                             besides itself (those before it in the layer)
Every include that runs against them is named with its file and line, and
the build fails.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def read_table(path):
    layer_of, folder_of, below, earlier = {}, {}, {}, {}
    with open(path, encoding="utf-8") as table:
        for line in table:
            words = line.split()
            if not words:
                continue
            if words[0] == "file":
                layer_of[words[1]] = words[2]
                folder_of[words[1]] = words[3]
            elif words[0] == "below":
                below[words[1]] = set(words[2:])
            elif words[0] == "folder":
                earlier[words[1]] = set(words[2:])
    return layer_of, folder_of, below, earlier


def resolve(src_dir, including_file, header):
    """The included file relative to src/, found as the compiler finds a quoted include."""
    for base in (os.path.dirname(including_file), ""):
        candidate = os.path.normpath(os.path.join(base, header))
        if os.path.isfile(os.path.join(src_dir, candidate)):
            return candidate
    return None


def fault(layer_of, folder_of, below, earlier, path, header):
    """What is wrong with path including header, or None."""
    layer, header_layer = layer_of[path], layer_of.get(header)
    if header_layer is None:
        return None
    if header_layer != layer:
        if header_layer in below[layer]:
            return None
        return f"{layer} includes {header} of {header_layer}"
    folder, header_folder = folder_of[path], folder_of[header]
    if header_folder == folder or header_folder in earlier[folder]:
        return None
    return f"{folder} includes {header} of {header_folder}, a later folder of {layer}"


def main():
    src_dir, table_path = sys.argv[1], sys.argv[2]
    layer_of, folder_of, below, earlier = read_table(table_path)
    failures = 0
    for path in sorted(layer_of):
        with open(os.path.join(src_dir, path), encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                header = resolve(src_dir, path, match.group(1))
                what = fault(layer_of, folder_of, below, earlier, path, header) if header else None
                if what:
                    failures += 1
                    print(f"src/{path}:{number}: {what}")
    if failures:
        print(f"{failures} include(s) run upward across the layers or the folders")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
