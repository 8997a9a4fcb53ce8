#!/usr/bin/env python3
"""Times `korvane convert` over many small files with one job against several.

Usage: cli_jobs.py KORVANE [--files N] [--notes K] [--jobs J] [--runs R]

Writes N small files (Type 0 and Type 1 in turn, 4 channels of K notes (40
by default), a controller before each and a program change, about 2 KB at
K = 40) to a scratch folder,
then converts them all with `-j 1` and with `-j J` (default: the cores), R
times each in alternation, into a fresh output folder every time, and prints
the median wall-clock time of each and the speed-up.
"""
import argparse
import os
import shutil
import statistics
import struct
import subprocess
import tempfile
import time

from compare import vlq  # the same file format as the main bench's files


def track(events):
    body = b"".join(events) + b"\x00\xff\x2f\x00"
    return b"MTrk" + struct.pack(">I", len(body)) + body


def channel_events(channel, seed, count):
    events = [vlq(0) + bytes([0xC0 | channel, (seed + channel) % 128])]
    for n in range(count):
        note = 36 + (seed * 7 + n * 5 + channel * 3) % 48
        events.append(vlq(0) + bytes([0xB0 | channel, 7, (n * 11) % 128]))
        events.append(vlq(0) + bytes([0x90 | channel, note, 100]))
        events.append(vlq(120) + bytes([0x80 | channel, note, 0]))
    return events


def small_file(seed, file_type, notes=40):
    tempo = vlq(0) + b"\xff\x51\x03" + struct.pack(">I", 500000)[1:]
    if file_type == 0:
        events = [tempo]
        for ch in range(4):
            events += channel_events(ch, seed, notes)
        return b"MThd" + struct.pack(">IHHH", 6, 0, 1, 480) + track(events)
    tracks = [track([tempo])] + [track(channel_events(ch, seed, notes)) for ch in range(4)]
    return b"MThd" + struct.pack(">IHHH", 6, 1, len(tracks), 480) + b"".join(tracks)


def run(korvane, sources, out_dir, jobs):
    if os.path.exists(out_dir):
        shutil.rmtree(out_dir)
    os.mkdir(out_dir)
    start = time.monotonic()
    subprocess.run([korvane, "convert", "--quiet", "--out-dir", out_dir, "-j", str(jobs)] + sources, check=True)
    return time.monotonic() - start


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("korvane")
    parser.add_argument("--files", type=int, default=2000)
    parser.add_argument("--notes", type=int, default=40)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as scratch:
        source_dir = os.path.join(scratch, "in")
        os.mkdir(source_dir)
        sources = []
        for i in range(args.files):
            path = os.path.join(source_dir, f"song{i:05}.mid")
            with open(path, "wb") as f:
                f.write(small_file(i, i % 2, args.notes))
            sources.append(path)
        size = sum(os.path.getsize(s) for s in sources)
        out_dir = os.path.join(scratch, "out")
        one, many = [], []
        for _ in range(args.runs):
            one.append(run(args.korvane, sources, out_dir, 1))
            many.append(run(args.korvane, sources, out_dir, args.jobs))
        t1, tj = statistics.median(one), statistics.median(many)
        print(f"{args.files} files, {size / 1e6:.1f} MB, median of {args.runs} runs:")
        print(f"  -j 1:  {t1:.3f} s  ({args.files / t1:.0f} files/s)")
        print(f"  -j {args.jobs}: {tj:.3f} s  ({args.files / tj:.0f} files/s)  {t1 / tj:.1f} times as fast")


if __name__ == "__main__":
    main()
