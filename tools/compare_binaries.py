#!/usr/bin/python3
"""Compares two Korvane binaries file by file: the printed listing and the
automatic conversion of every MIDI file given, each run alone in a scratch
folder with its keys piped in, and the command line's list (as text and raw),
info (as text and JSON) and convert of it, with what each writes to its
standard output and standard error.

    tools/compare_binaries.py OLD NEW FILE_OR_FOLDER... [--new-option=--printer-raw]

Prints one line per file whose printout, conversion output or exit code
differs, then the totals. Exit status 0 when nothing differs.
"""

import argparse
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

LIST_KEYS = b" 2\x7f1\r" + b"Y" + b"N" * 40 + b"\x1b\x1bY"
CONVERT_KEYS = b" " + b"\r" * 8


def run(binary, folder, keys, extra):
    with open(os.path.join(folder, "keys"), "wb") as f:
        f.write(keys)
    with open(os.path.join(folder, "keys"), "rb") as stdin:
        result = subprocess.run([binary, "--printer=printout.txt", *extra], cwd=folder, stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
    return result.returncode


def outputs(folder, source_name):
    found = {}
    for name in sorted(os.listdir(folder)):
        if name in ("keys", source_name):
            continue
        with open(os.path.join(folder, name), "rb") as f:
            found[name] = f.read()
    return found


def one_run(binary, source, keys, extra, convert):
    with tempfile.TemporaryDirectory() as folder:
        name = "SONG.MID"
        shutil.copyfile(source, os.path.join(folder, name))
        code = run(binary, folder, keys, [*extra, "/CM"] if convert else extra)
        return code, outputs(folder, name)


# The command line's runs: each gets the file's name in the scratch folder.
CLI_RUNS = {
    "list": ["list", "SONG.MID"],
    "list --raw": ["list", "--raw", "SONG.MID"],
    "info": ["info", "SONG.MID"],
    "info --json": ["info", "--json", "SONG.MID"],
    "convert": ["convert", "-o", "OUT.MID", "SONG.MID"],
}


def one_cli_run(binary, source, arguments):
    with tempfile.TemporaryDirectory() as folder:
        name = "SONG.MID"
        shutil.copyfile(source, os.path.join(folder, name))
        result = subprocess.run([binary, *arguments], cwd=folder, stdin=subprocess.DEVNULL, capture_output=True,
                                timeout=120)
        found = outputs(folder, name)
        found["standard output"] = result.stdout
        found["standard error"] = result.stderr
        return result.returncode, found


def files_to_compare(paths):
    """The files named, and every file below the folders named but the corpora's notes, in order."""
    files = []
    for path in paths:
        if os.path.isdir(path):
            for root, _, names in os.walk(path):
                files += [os.path.join(root, n) for n in names if not n.endswith((".tsv", ".md"))]
        else:
            files.append(path)
    return sorted(files)


def compare(args, source):
    problems = []
    for convert, keys in ((False, LIST_KEYS), (True, CONVERT_KEYS)):
        old = one_run(args.old, source, keys, [], convert)
        new = one_run(args.new, source, keys, args.new_option, convert)
        what = "conversion" if convert else "listing"
        if old[0] != new[0]:
            problems.append(f"{what}: exit {old[0]} -> {new[0]}")
        if old[1] != new[1]:
            names = sorted(set(old[1]) | set(new[1]))
            differing = [n for n in names if old[1].get(n) != new[1].get(n)]
            problems.append(f"{what}: {', '.join(differing)} differ")
    for what, arguments in CLI_RUNS.items():
        old = one_cli_run(args.old, source, arguments)
        new = one_cli_run(args.new, source, arguments)
        if old[0] != new[0]:
            problems.append(f"korvane {what}: exit {old[0]} -> {new[0]}")
        if old[1] != new[1]:
            names = sorted(set(old[1]) | set(new[1]))
            differing = [n for n in names if old[1].get(n) != new[1].get(n)]
            problems.append(f"korvane {what}: {', '.join(differing)} differ")
    return source, problems


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("old")
    parser.add_argument("new")
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--new-option", action="append", default=[],
                        help="an option given to the new binary only (e.g. --printer-raw)")
    args = parser.parse_args()
    # Each run starts in a scratch folder, so the binaries are named from anywhere.
    args.old, args.new = os.path.abspath(args.old), os.path.abspath(args.new)
    files = files_to_compare(args.paths)
    differing = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for source, problems in pool.map(lambda s: compare(args, s), files):
            if problems:
                differing += 1
                print(f"{source}: {'; '.join(problems)}")
    print(f"{len(files)} files compared, {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
