#!/usr/bin/python3
"""Compares the conversions of two Korvane binaries with a drum map and filters
of their own, file by file: each file is converted alone in a scratch folder
through the screen (keys piped in), with a drum channel or track typed at the
prompt, a drum conversion file and a MidFiltr.CFG that filters some categories
and allows "Other Controllers".

    tests/convert/compare_drum_conversions.py OLD NEW FILE_OR_FOLDER...

Prints one line per file whose output or exit code differs, then the totals.
Exit status 0 when nothing differs.
"""

import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tools"))
import compare_binaries  # noqa: E402  the shared walk over the files to compare

FILTERED = {1, 3, 9, 14}
# Notes the drum map renumbers, as (from, to).
DRUM_CHANGES = [(35, 36), (36, 35), (38, 40), (42, 44), (60, 61)]
# Per drum setting: the channel typed for a Type 0 source, the track for a Type 1 source.
DRUM_SETTINGS = [("10", "2"), ("1", "1"), ("2", "3")]


def drum_file():
    data = bytearray(b" " * 80)
    data[:10] = b"Test drums"
    data[79] = 0x1A
    notes = bytearray(range(128))
    for source, target in DRUM_CHANGES:
        notes[source] = target
    return bytes(data + notes)


def filter_file():
    return "".join(("Filter " if k in FILTERED else "Allow ") + f"{k}\r\n" for k in range(1, 17)).encode()


def source_format(path):
    with open(path, "rb") as f:
        head = f.read(14)
    if len(head) < 14 or not head.startswith(b"MThd"):
        return None
    return int.from_bytes(head[8:10], "big")


def keys(fmt, drum):
    # Information screen, Convert, the first file; the drum prompt, the drum
    # file, Enter at the name, a key at the end; then back out and exit.
    typed = drum[0] if fmt == 0 else drum[1]
    return b" 3\x7f1\r" + typed.encode() + b"\rDRUMS\r\r " + b"\x1b\x1bY"


def one_run(binary, source, fmt, drum):
    with tempfile.TemporaryDirectory() as folder:
        shutil.copyfile(source, os.path.join(folder, "SONG.MID"))
        with open(os.path.join(folder, "DRUMS.DRM"), "wb") as f:
            f.write(drum_file())
        with open(os.path.join(folder, "MidFiltr.CFG"), "wb") as f:
            f.write(filter_file())
        result = subprocess.run([binary, "--printer=printout.txt"], cwd=folder, input=keys(fmt, drum),
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        found = {}
        for name in sorted(os.listdir(folder)):
            if name.endswith(".MID") and name != "SONG.MID":
                with open(os.path.join(folder, name), "rb") as f:
                    found[name] = f.read()
        return result.returncode, found


def compare(old, new, source):
    fmt = source_format(source)
    problems = []
    converted = 0
    for drum in DRUM_SETTINGS:
        a = one_run(old, source, fmt, drum)
        b = one_run(new, source, fmt, drum)
        if a[0] != b[0]:
            problems.append(f"drum {drum}: exit {a[0]} -> {b[0]}")
        if a[1] != b[1]:
            problems.append(f"drum {drum}: outputs differ")
        converted += len(a[1])
    return source, problems, converted


def main():
    if len(sys.argv) < 4:
        sys.stderr.write(__doc__)
        return 2
    old, new = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    files = compare_binaries.files_to_compare(sys.argv[3:])
    differing = 0
    outputs = 0
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        for source, problems, converted in pool.map(lambda s: compare(old, new, s), files):
            outputs += converted
            if problems:
                differing += 1
                print(f"{source}: {'; '.join(problems)}")
    print(f"{len(files)} files compared ({outputs} outputs of each binary), {differing} differ")
    return 1 if differing else 0


if __name__ == "__main__":
    sys.exit(main())
