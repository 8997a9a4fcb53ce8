#!/usr/bin/python3
"""Times Korvane against the tools a user would pick instead, on the same files.

Generates Type 0 and Type 1 files of about 1, 10 and 50 MB, then times, in one
run and on the same file: Korvane's printed listing with keys piped in, the
same listing started from a real terminal (a tmux pane of 80 x 25), the screen
listing run to the end with N on that terminal (10 MB files), both conversions
(keys piped in), cp of the file, midicsv of the file and, on the 1 MB files
only, python3-mido loading, merging and saving it. The jobs of a file take
turns, run after run, so that a busy moment meets all of them; each job counts
the median of its --runs runs (mido runs once) and the peak memory of its
largest run. Prints time, MB/s and peak memory per job, then each target with
its measured ratio and whether it is met.

    bench/compare.py BUILD_DIR [--sizes 1,10,50] [--runs 5]
"""

import argparse
import os
import random
import shlex
import shutil
import statistics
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


MIB = 1024 * 1024


def timed(command, stdin_bytes=None, cwd=None):
    """Runs a command under /usr/bin/time; returns (seconds, peak resident MiB).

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
    return seconds, peak_kb * 1024 / MIB


def wait_until(done, what, timeout=600.0, interval=0.002):
    deadline = time.monotonic() + timeout
    while not done():
        if time.monotonic() > deadline:
            raise RuntimeError(f"gave up waiting for {what}")
        time.sleep(interval)


class TerminalSession:
    """Korvane on a real terminal: a tmux server of its own with one pane of
    80 x 25, started in the file's folder and driven with send-keys, as a user
    types. The program runs under GNU time, which gives its peak memory when
    the session ends.
    """

    def __init__(self, korvane, folder, printer, work):
        self.printer = printer
        self.socket = os.path.join(work, "tmux.socket")
        self.peak_report = os.path.join(work, "terminal.time")
        config = os.path.join(work, "tmux.conf")
        # No status line, so the pane has all 25 rows; no escape-time, which would merge Esc with the next key.
        with open(config, "w") as f:
            f.write("set -g status off\nset -sg escape-time 0\nset -g default-terminal screen\n")
        if os.path.exists(self.peak_report):
            os.remove(self.peak_report)
        program = (f"env LANG=C.UTF-8 /usr/bin/time -f %M -o {shlex.quote(self.peak_report)} "
                   f"{shlex.quote(korvane)} --printer={shlex.quote(printer)}")
        self.tmux("-f", config, "new-session", "-d", "-x", "80", "-y", "25", "-c", folder, program)
        # Past the title and the information screen (which drops keys for its first seconds) to the file list.
        self.press_until_shown("Select a Function:", "Space")
        self.keys("2")
        self.wait_for_text("Select A File:")

    def tmux(self, *arguments):
        return subprocess.run(["tmux", "-S", self.socket, *arguments], capture_output=True, text=True,
                              env=dict(os.environ, LANG="C.UTF-8"))

    def keys(self, *names):
        self.tmux("send-keys", *names)

    def shows(self, text):
        return text in self.tmux("capture-pane", "-p").stdout

    def wait_for_text(self, text, timeout=600.0):
        wait_until(lambda: self.shows(text), repr(text), timeout, interval=0.01)

    def press_until_shown(self, text, key):
        def pressed():
            if self.shows(text):
                return True
            self.keys(key)
            return False
        wait_until(pressed, repr(text), timeout=30.0, interval=0.4)

    def printed_listing(self):
        """From Enter on the file in the file list until the printout's closing form feed: summary and listing."""
        with open(self.printer, "wb"):
            pass  # the program appends, so the printout starts again empty

        def complete():
            try:
                with open(self.printer, "rb") as f:
                    f.seek(-1, os.SEEK_END)
                    return f.read(1) == b"\f"
            except OSError:
                return False

        start = time.monotonic()
        self.keys("Enter", "y")
        wait_until(complete, "the end of the printout")
        seconds = time.monotonic() - start
        self.wait_for_text("Select A File:")
        # Emptied at once, as every other job's output is removed after its run:
        # left for the next round, its pages not yet written to the disk would
        # make the kernel hold back the next job's writes (a printout of a 50 MB
        # file holds 560 MB).
        with open(self.printer, "wb"):
            pass
        return seconds

    def screen_listing(self, tracks):
        """From Enter on the file in the file list, N at each track's first pause and a key after the last
        track, until the main menu shows after the Esc that follows."""
        start = time.monotonic()
        self.keys("Enter", "n", *["N"] * tracks, "Space", "Escape")
        self.wait_for_text("Select a Function:")
        seconds = time.monotonic() - start
        self.keys("2")
        self.wait_for_text("Select A File:")
        return seconds

    def close(self):
        """Ends the program and returns its peak resident MiB."""
        self.keys("Escape")
        self.wait_for_text("Select a Function:")
        self.keys("Escape")
        self.wait_for_text("Exit this Program?")
        self.keys("y")

        def reported():
            try:
                with open(self.peak_report) as f:
                    return f.read().strip() != ""
            except OSError:
                return False

        wait_until(reported, "the end of the program", timeout=30.0, interval=0.05)
        self.tmux("kill-server")
        with open(self.peak_report) as f:
            return int(f.read().strip().splitlines()[-1]) * 1024 / MIB


MIDO_SCRIPT = """
import sys, mido
source = mido.MidiFile(sys.argv[1])
merged = mido.MidiFile(type=0, ticks_per_beat=source.ticks_per_beat)
merged.tracks.append(mido.merge_tracks(source.tracks))
merged.save(sys.argv[2])
"""

LISTING = "korvane list to printer"
TERMINAL_LISTING = "korvane list, terminal"
SCREEN_LISTING = "korvane screen list N"
CP = "cp"
MIDICSV = "midicsv"
MIDO = "mido load+merge+save"


def conversion_job(fmt):
    return f"korvane convert {fmt}->{1 - fmt}"


def is_korvane(job):
    return job.startswith("korvane")


def measure_file(args, korvane, work, megabytes, fmt, tools):
    """Generates one file and runs every job on it; returns {job: (median seconds, peak MiB)} and its size."""
    folder = os.path.join(work, f"t{fmt}-{megabytes}")
    os.makedirs(folder)
    source = os.path.join(folder, "BIG.MID")
    generate(source, fmt, megabytes)
    size = os.path.getsize(source)
    printer = os.path.join(work, "printout.txt")
    terminal_printer = os.path.join(work, "terminal-printout.txt")

    def remove_outputs():
        for made in os.listdir(folder):
            if made != "BIG.MID":
                os.remove(os.path.join(folder, made))
        for leftover in (printer, os.path.join(work, "copy.mid"), os.path.join(work, "out.csv")):
            if os.path.exists(leftover):
                os.remove(leftover)

    def piped(command, keys):
        def run():
            result = timed(command, keys, cwd=folder)
            remove_outputs()
            return result
        return run

    jobs = {
        # Information screen, F2, the file, the summary's printer question, then out.
        LISTING: piped([korvane, f"--printer={printer}"], b" 2\rY\x1b\x1bY"),
        # Automatic mode: the information screen's key, then Enter at the name prompt.
        conversion_job(fmt): piped([korvane, "/CM"], b" \r"),
        CP: piped(["cp", source, os.path.join(work, "copy.mid")], None),
    }
    if tools["midicsv"]:
        jobs[MIDICSV] = piped(["sh", "-c", f"midicsv '{source}' > '{work}/out.csv'"], None)
    session = None
    if tools["tmux"]:
        session = TerminalSession(korvane, folder, terminal_printer, work)
        jobs[TERMINAL_LISTING] = lambda: (session.printed_listing(), None)
        if megabytes == 10:
            jobs[SCREEN_LISTING] = lambda: (session.screen_listing(1 if fmt == 0 else 17), None)

    samples = {name: [] for name in jobs}
    for _ in range(args.runs):
        for name, job in jobs.items():
            samples[name].append(job())
    results = {name: (statistics.median(s for s, _ in runs), max((p for _, p in runs if p is not None), default=None))
               for name, runs in samples.items()}
    if session:
        peak = session.close()
        for name in (TERMINAL_LISTING, SCREEN_LISTING):
            if name in results:
                results[name] = (results[name][0], peak)
        os.remove(terminal_printer)
    if tools["mido"] and megabytes <= 1:
        # A minute's run of its own: once is enough.
        results[MIDO] = timed(["/usr/bin/python3", "-c", MIDO_SCRIPT, source, os.path.join(work, "mido.mid")])
        os.remove(os.path.join(work, "mido.mid"))
    shutil.rmtree(folder)
    return results, size


TARGETS = [
    "printed listing, piped: times faster than midicsv",
    "printed listing from a terminal: times the piped run",
    "screen listing with N: times the printed listing",
    "conversion (either way): times cp",
    "peak memory of every Korvane job (the largest)",
]


def target_rows(files):
    """Each target on each file it applies to, target by target: (target, file, measured, limit, met)."""
    rows = []

    def add(target, label, measured, limit, met):
        rows.append((target, label, measured, limit, "yes" if met else "NO"))

    for (megabytes, fmt), (jobs, size) in files.items():
        label = f"T{fmt} {size / 1_000_000:.0f} MB"
        listing = jobs[LISTING][0]
        if megabytes in (10, 50) and MIDICSV in jobs:
            ratio = jobs[MIDICSV][0] / listing
            add(TARGETS[0], label, f"{ratio:.2f}x", ">= 5x", ratio >= 5)
        if TERMINAL_LISTING in jobs:
            ratio = jobs[TERMINAL_LISTING][0] / listing
            add(TARGETS[1], label, f"{ratio:.2f}x", "<= 1.2x", ratio <= 1.2)
        if SCREEN_LISTING in jobs:
            ratio = jobs[SCREEN_LISTING][0] / listing
            add(TARGETS[2], label, f"{ratio:.2f}x", "<= 2x", ratio <= 2)
        if megabytes in (10, 50):
            limit = 10 if megabytes == 10 else 20
            ratio = jobs[conversion_job(fmt)][0] / jobs[CP][0]
            add(TARGETS[3], f"{label} {fmt}->{1 - fmt}", f"{ratio:.1f}x", f"<= {limit}x", ratio <= limit)
        peaks = [(peak, name) for name, (_, peak) in jobs.items() if is_korvane(name) and peak is not None]
        if peaks:
            peak, name = max(peaks)
            limit = (size + 16_000_000) / MIB  # the file size plus 16 MB
            add(TARGETS[4], label, f"{peak:.1f} MiB ({name})", f"<= {limit:.1f} MiB", peak <= limit)
    return sorted(rows, key=lambda row: TARGETS.index(row[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1,10,50")
    parser.add_argument("--runs", type=int, default=5, help="runs per job; the median counts")
    args = parser.parse_args()
    korvane = os.path.abspath(os.path.join(args.build, "korvane"))
    sizes = [int(s) for s in args.sizes.split(",")]
    tools = {
        "midicsv": shutil.which("midicsv") is not None,
        "tmux": shutil.which("tmux") is not None,
        "mido": subprocess.run(["/usr/bin/python3", "-c", "import mido"], capture_output=True).returncode == 0,
    }
    for tool in ("midicsv", "tmux"):
        if not tools[tool]:
            print(f"note: {tool} is not installed: its jobs are left out")

    files = {}
    with tempfile.TemporaryDirectory(prefix="korvane-bench-") as work:
        for megabytes in sizes:
            for fmt in (0, 1):
                files[(megabytes, fmt)] = measure_file(args, korvane, work, megabytes, fmt, tools)

    print(f"{'file':>10} {'job':<26} {'seconds':>9} {'MB/s':>9} {'peak MiB':>9}")
    for (megabytes, fmt), (jobs, size) in files.items():
        size_mb = size / 1_000_000
        for name, (seconds, peak) in jobs.items():
            shown_peak = f"{peak:9.1f}" if peak is not None else f"{'':9}"
            print(f"{f'T{fmt} {size_mb:.1f}MB':>10} {name:<26} {seconds:9.3f} {size_mb / seconds:9.1f} {shown_peak}")

    rows = target_rows(files)
    print(f"\ntargets (ratios of the medians of {args.runs} runs a job, on the same file, in this run):")
    widths = [max(len(str(row[i])) for row in rows + [("target", "file", "measured", "limit", "met")])
              for i in range(5)]
    for row in [("target", "file", "measured", "limit", "met")] + rows:
        print("  " + "  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    for (megabytes, fmt), (jobs, size) in files.items():
        if MIDO in jobs:
            ratio = jobs[MIDO][0] / jobs[conversion_job(fmt)][0]
            print(f"  also: mido load+merge+save takes {ratio:.0f}x the conversion (T{fmt} {size / 1_000_000:.0f} MB)")
    unmet = [row for row in rows if row[4] != "yes"]
    print(f"\n{len(rows) - len(unmet)} of {len(rows)} targets met")


if __name__ == "__main__":
    main()
