#!/usr/bin/python3
"""Times Korvane against the tools a user would pick instead, on the same files.

Generates Type 0 and Type 1 files of about 1, 10 and 50 MB, then times, in one
run: Korvane's printed listing and both conversions (the real binary, keys
piped in), cp of the file, midicsv of the file and, on the 1 MB files only,
python3-mido loading, merging and saving it. Each job counts the shortest of
--runs runs (mido runs once). Prints time, MB/s and peak memory per job and
the ratios that matter.

    bench/compare.py BUILD_DIR [--sizes 1,10,50] [--runs 3]
"""

import argparse
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import time


def vlq(value):
    out = [value & 0x7F]
    value >>= 7
    while value:
        out.append(0x80 | (value & 0x7F))
        value >>= 7
    return bytes(reversed(out))


def chunk(kind, data):
    return kind + struct.pack(">I", len(data)) + data


class TrackWriter:
    """Events with delta times, running status kept as sequencers write it."""

    def __init__(self):
        self.parts = []
        self.size = 0
        self.time = 0
        self.status = 0

    def add(self, tick, status, data):
        delta = tick - self.time
        self.time = tick
        event = vlq(delta)
        if status < 0xF0 and status == self.status:
            event += data
        else:
            event += bytes([status]) + data
            self.status = status if status < 0xF0 else 0
        self.parts.append(event)
        self.size += len(event)

    def bytes(self, end_tick):
        self.add(max(end_tick, self.time), 0xFF, b"\x2f\x00")
        return b"".join(self.parts)


def channel_events(channel, start_tick, rng):
    """One bar of music on a channel: program, controllers, bend and notes."""
    events = []
    tick = start_tick
    if (start_tick // 1920) % 16 == 0:
        events.append((tick, 0xC0 | channel, bytes([rng.randrange(128)])))
    for controller in (1, 7, 10, 64):
        events.append((tick, 0xB0 | channel, bytes([controller, rng.randrange(128)])))
    for step in range(8):
        at = tick + step * 240
        note = 36 + rng.randrange(60)
        events.append((at, 0x90 | channel, bytes([note, 40 + rng.randrange(80)])))
        events.append((at + 5, 0xE0 | channel, bytes([rng.randrange(128), rng.randrange(128)])))
        events.append((at + 200, 0x90 | channel, bytes([note, 0])))
    return events


def generate(path, fmt, megabytes, seed=7):
    rng = random.Random(seed)
    target = megabytes * 1_000_000
    conductor = TrackWriter()
    channels = [TrackWriter() for _ in range(16)]
    single = TrackWriter()
    conductor.add(0, 0xFF, b"\x03\x09Benchmark")
    single.add(0, 0xFF, b"\x03\x09Benchmark")
    bar = 0
    written = 0
    while written < target:
        tick = bar * 1920
        metas = []
        if bar % 8 == 0:
            tempo = 400000 + rng.randrange(200000)
            metas.append((tick, 0xFF, b"\x51\x03" + tempo.to_bytes(3, "big")))
        if bar % 32 == 0:
            metas.append((tick, 0xFF, b"\x58\x04\x04\x02\x18\x08"))
        events = []
        for channel in range(16):
            events.extend((t, s, d, channel) for t, s, d in channel_events(channel, tick, rng))
        if fmt == 0:
            for t, s, d in metas:
                single.add(t, s, d)
            for t, s, d, _ in sorted(events, key=lambda e: e[0]):
                single.add(t, s, d)
            written = single.size
        else:
            for t, s, d in metas:
                conductor.add(t, s, d)
            for t, s, d, channel in sorted(events, key=lambda e: (e[3], e[0])):
                channels[channel].add(t, s, d)
            written = conductor.size + sum(c.size for c in channels)
        bar += 1
    end = bar * 1920
    header = b"MThd" + struct.pack(">IHHH", 6, fmt, 1 if fmt == 0 else 17, 480)
    with open(path, "wb") as out:
        out.write(header)
        if fmt == 0:
            out.write(chunk(b"MTrk", single.bytes(end)))
        else:
            out.write(chunk(b"MTrk", conductor.bytes(end)))
            for c in channels:
                out.write(chunk(b"MTrk", c.bytes(end)))


def timed(command, stdin_bytes=None, cwd=None):
    """Runs a command under /usr/bin/time; returns (seconds, peak resident MB).

    GNU time measures the command alone: a peak taken from this script's own
    children would count the pages the fork copied from the script.
    """
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report:
        start = time.monotonic()
        proc = subprocess.run(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=cwd,
                              input=stdin_bytes, stdin=None if stdin_bytes is not None else subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        seconds = time.monotonic() - start
        if proc.returncode != 0:
            sys.stderr.write(f"warning: {command[0]} exited with {proc.returncode}: "
                             f"{proc.stderr.decode(errors='replace')[:300]}\n")
        peak_kb = int(report.read().strip().splitlines()[-1])
    return seconds, peak_kb / 1024.0


def best_of(runs, command, stdin_bytes=None, cwd=None, after=None):
    """The shortest time of several runs (the others met a busy machine) and the highest peak."""
    best, peak = None, 0.0
    for _ in range(runs):
        seconds, run_peak = timed(command, stdin_bytes, cwd)
        if after:
            after()
        best = seconds if best is None else min(best, seconds)
        peak = max(peak, run_peak)
    return best, peak


MIDO_SCRIPT = """
import sys, mido
source = mido.MidiFile(sys.argv[1])
merged = mido.MidiFile(type=0, ticks_per_beat=source.ticks_per_beat)
merged.tracks.append(mido.merge_tracks(source.tracks))
merged.save(sys.argv[2])
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1,10,50")
    parser.add_argument("--runs", type=int, default=3, help="runs per job; the shortest counts")
    args = parser.parse_args()
    korvane = os.path.abspath(os.path.join(args.build, "korvane"))
    sizes = [int(s) for s in args.sizes.split(",")]
    have_midicsv = shutil.which("midicsv") is not None
    have_mido = subprocess.run(["/usr/bin/python3", "-c", "import mido"], capture_output=True).returncode == 0

    rows = []
    with tempfile.TemporaryDirectory(prefix="korvane-bench-") as work:
        for megabytes in sizes:
            for fmt in (0, 1):
                folder = os.path.join(work, f"t{fmt}-{megabytes}")
                os.makedirs(folder)
                source = os.path.join(folder, "BIG.MID")
                generate(source, fmt, megabytes)
                size_mb = os.path.getsize(source) / 1_000_000
                jobs = {}
                printer = os.path.join(work, "printout.txt")
                # Information screen, F2, the file, the summary's printer question, then out.
                def remove_outputs():
                    for made in os.listdir(folder):
                        if made != "BIG.MID":
                            os.remove(os.path.join(folder, made))
                    if os.path.exists(printer):
                        os.remove(printer)

                jobs["korvane list to printer"] = best_of(
                    args.runs, [korvane, f"--printer={printer}"], b" 2\rY\x1b\x1bY", cwd=folder, after=remove_outputs)
                # Automatic mode: the information screen's key, then Enter at the name prompt.
                jobs[f"korvane convert {fmt}->{1 - fmt}"] = best_of(
                    args.runs, [korvane, "/CM"], b" \r", cwd=folder, after=remove_outputs)
                jobs["cp"] = best_of(args.runs, ["cp", source, os.path.join(work, "copy.mid")])
                if have_midicsv:
                    jobs["midicsv"] = best_of(args.runs, ["sh", "-c", f"midicsv '{source}' > '{work}/out.csv'"])
                if have_mido and megabytes <= 1:
                    # A minute's run of its own: once is enough.
                    jobs["mido load+merge+save"] = timed(
                        ["/usr/bin/python3", "-c", MIDO_SCRIPT, source, os.path.join(work, "mido.mid")])
                for name, (seconds, peak) in jobs.items():
                    rows.append((megabytes, fmt, size_mb, name, seconds, peak))
                for leftover in ("copy.mid", "out.csv", "mido.mid"):
                    path = os.path.join(work, leftover)
                    if os.path.exists(path):
                        os.remove(path)
                shutil.rmtree(folder)

    print(f"{'file':>10} {'job':<26} {'seconds':>9} {'MB/s':>9} {'peak MB':>8}")
    for megabytes, fmt, size_mb, name, seconds, peak in rows:
        print(f"{f'T{fmt} {size_mb:.1f}MB':>10} {name:<26} {seconds:9.3f} {size_mb / seconds:9.1f} {peak:8.1f}")

    print("\nratios (same file):")
    for megabytes in sizes:
        for fmt in (0, 1):
            jobs = {name: (seconds, peak, size_mb) for m, f, size_mb, name, seconds, peak in rows
                    if m == megabytes and f == fmt}
            if not jobs:
                continue
            size_mb = next(iter(jobs.values()))[2]
            listing = jobs["korvane list to printer"][0]
            convert = jobs[f"korvane convert {fmt}->{1 - fmt}"][0]
            line = f"  T{fmt} {size_mb:5.1f}MB:"
            if "midicsv" in jobs:
                line += f" midicsv/listing {jobs['midicsv'][0] / listing:6.1f}x (target >= 5)"
            line += f"  convert/cp {convert / jobs['cp'][0]:6.1f}x (target <= 20)"
            if "mido load+merge+save" in jobs:
                line += f"  mido/convert {jobs['mido load+merge+save'][0] / convert:6.1f}x (target >= 100)"
            peak = max(jobs["korvane list to printer"][1], jobs[f"korvane convert {fmt}->{1 - fmt}"][1])
            line += f"  peak {peak:.1f}MB (limit {size_mb + 16:.1f})"
            print(line)


if __name__ == "__main__":
    main()
