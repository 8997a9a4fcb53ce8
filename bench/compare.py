#!/usr/bin/python3
"""Times Korvane against the tools a user would pick instead, on the same files.

Generates Type 0 and Type 1 files of about 1, 10 and 50 MB, then times, in one
run and on the same file: Korvane's printed listing with keys piped in and
`korvane list` writing the same text to a file, each pinned to one core
(taskset -c 0), to two (0,1) and on every core; `cat` writing that text to a
file, `cp` of the file and `midicsv` of it, on one core; both conversions
(keys piped in) on one, two and every core; the printed listing started from
a real terminal (a tmux pane of 80 x 25), the screen listing run to the end
with N on that terminal (10 MB files) and, on the 1 MB files only,
python3-mido loading, merging and saving it, on every core. Then `korvane
convert` over 2,000 small files with its default number of jobs and with
-j 1, 2, 4, 8 and one per core. The jobs of a file take turns, run after run,
so that a busy moment meets all of them; each job counts the median of its
--runs runs (mido runs once) in wall time and in CPU time (user and system
time of the process and its children), and the peak memory of its largest
run. Prints time, CPU time, MB/s and peak memory per job, then each target
with its measured figure and PASS or MISS.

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


# The core counts a job runs on: taskset's list of cores, None for every core.
ONE_CORE = "1 core"
TWO_CORES = "2 cores"
ALL_CORES = "all cores"
CORE_LISTS = {ONE_CORE: "0", TWO_CORES: "0,1", ALL_CORES: None}


def timed(command, stdin_bytes=None, cwd=None, cores=ALL_CORES, stdout_path=None):
    """Runs a command under /usr/bin/time, on the cores given; returns (seconds, CPU seconds, peak resident MiB).

    GNU time measures the command alone: a peak taken from this script's own
    children would count the pages the fork copied from the script. The CPU
    time is that of GNU time's process and its children, the command and
    whatever it starts, as wait4 reports it.
    """
    if CORE_LISTS[cores] is not None:
        command = ["taskset", "-c", CORE_LISTS[cores]] + command
    with tempfile.NamedTemporaryFile(mode="r", suffix=".time") as report, \
            open(stdout_path or os.devnull, "wb") as stdout, tempfile.TemporaryFile() as stderr:
        start = time.monotonic()
        proc = subprocess.Popen(["/usr/bin/time", "-f", "%M", "-o", report.name] + command, cwd=cwd,
                                stdin=subprocess.PIPE if stdin_bytes is not None else subprocess.DEVNULL,
                                stdout=stdout, stderr=stderr)
        if stdin_bytes is not None:
            try:
                proc.stdin.write(stdin_bytes)
                proc.stdin.close()
            except BrokenPipeError:
                pass  # the program ended before it read every key: its exit status tells
        _, status, usage = os.wait4(proc.pid, 0)
        seconds = time.monotonic() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        if proc.returncode != 0:
            stderr.seek(0)
            sys.stderr.write(f"warning: {command[0]} exited with {proc.returncode}: "
                             f"{stderr.read().decode(errors='replace')[:300]}\n")
        peak_kb = int(report.read().strip().splitlines()[-1])
    return seconds, usage.ru_utime + usage.ru_stime, peak_kb * 1024 / MIB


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

LISTING = "korvane printed listing"
LIST = "korvane list"
TERMINAL_LISTING = "korvane printed, terminal"
SCREEN_LISTING = "korvane screen list N"
CAT = "cat of the listing's text"
CP = "cp"
MIDICSV = "midicsv"
MIDO = "mido load+merge+save"


def conversion_job(fmt):
    return f"korvane convert {fmt}->{1 - fmt}"


def is_korvane(job):
    return job.startswith("korvane")


def measure_file(args, korvane, work, megabytes, fmt, tools):
    """Generates one file and runs every job on it; returns {(job, cores): (median seconds, median CPU seconds,
    peak MiB)} and its size."""
    folder = os.path.join(work, f"t{fmt}-{megabytes}")
    os.makedirs(folder)
    source = os.path.join(folder, "BIG.MID")
    generate(source, fmt, megabytes)
    size = os.path.getsize(source)
    printer = os.path.join(work, "printout.txt")
    terminal_printer = os.path.join(work, "terminal-printout.txt")
    written = os.path.join(work, "written.txt")
    # The text `korvane list` writes, for cat to write again.
    listing_text = os.path.join(work, "listing.txt")
    subprocess.run([korvane, "list", source], stdout=open(listing_text, "wb"), check=True)

    def remove_outputs():
        for made in os.listdir(folder):
            if made != "BIG.MID":
                os.remove(os.path.join(folder, made))
        for leftover in (printer, written, os.path.join(work, "copy.mid")):
            if os.path.exists(leftover):
                os.remove(leftover)

    def piped(command, keys, cores, stdout_path=None):
        def run():
            result = timed(command, keys, cwd=folder, cores=cores, stdout_path=stdout_path)
            remove_outputs()
            return result
        return run

    jobs = {}
    for cores in CORE_LISTS:
        # Information screen, F2, the file, the summary's printer question, then out.
        jobs[(LISTING, cores)] = piped([korvane, f"--printer={printer}"], b" 2\rY\x1b\x1bY", cores)
        jobs[(LIST, cores)] = piped([korvane, "list", source], None, cores, written)
        # Automatic mode: the information screen's key, then Enter at the name prompt.
        jobs[(conversion_job(fmt), cores)] = piped([korvane, "/CM"], b" \r", cores)
    jobs[(CAT, ONE_CORE)] = piped(["cat", listing_text], None, ONE_CORE, written)
    jobs[(CP, ONE_CORE)] = piped(["cp", source, os.path.join(work, "copy.mid")], None, ONE_CORE)
    if tools["midicsv"]:
        jobs[(MIDICSV, ONE_CORE)] = piped(["midicsv", source], None, ONE_CORE, written)
    session = None
    if tools["tmux"]:
        session = TerminalSession(korvane, folder, terminal_printer, work)
        jobs[(TERMINAL_LISTING, ALL_CORES)] = lambda: (session.printed_listing(), None, None)
        if megabytes == 10:
            jobs[(SCREEN_LISTING, ALL_CORES)] = lambda: (session.screen_listing(1 if fmt == 0 else 17), None, None)

    samples = {job: [] for job in jobs}
    for _ in range(args.runs):
        for job, run in jobs.items():
            samples[job].append(run())

    def median_of(runs, i):
        values = [run[i] for run in runs if run[i] is not None]
        return statistics.median(values) if values else None

    results = {job: (median_of(runs, 0), median_of(runs, 1), max((r[2] for r in runs if r[2] is not None), default=None))
               for job, runs in samples.items()}
    if session:
        peak = session.close()
        for job in ((TERMINAL_LISTING, ALL_CORES), (SCREEN_LISTING, ALL_CORES)):
            if job in results:
                results[job] = (results[job][0], None, peak)
        os.remove(terminal_printer)
    if tools["mido"] and megabytes <= 1:
        # A minute's run of its own: once is enough.
        results[(MIDO, ALL_CORES)] = timed(["/usr/bin/python3", "-c", MIDO_SCRIPT, source,
                                            os.path.join(work, "mido.mid")])
        os.remove(os.path.join(work, "mido.mid"))
    os.remove(listing_text)
    shutil.rmtree(folder)
    return results, size


def measure_jobs(args, korvane, work):
    """`korvane convert` over many small files, with its default number of jobs and with several -j; returns
    {jobs: median seconds}, jobs None for the default."""
    from cli_jobs import small_file  # the small files of bench/cli_jobs.py

    source_dir = os.path.join(work, "small")
    out_dir = os.path.join(work, "small-out")
    os.mkdir(source_dir)
    sources = []
    for i in range(args.small_files):
        path = os.path.join(source_dir, f"song{i:05}.mid")
        with open(path, "wb") as f:
            f.write(small_file(i, i % 2))
        sources.append(path)
    counts = [None] + sorted({1, 2, 4, 8, os.cpu_count() or 1})
    samples = {jobs: [] for jobs in counts}
    for _ in range(args.runs):
        for jobs in counts:
            os.mkdir(out_dir)
            chosen = [] if jobs is None else ["-j", str(jobs)]
            samples[jobs].append(timed([korvane, "convert", "--quiet", "--out-dir", out_dir] + chosen + sources))
            shutil.rmtree(out_dir)
    shutil.rmtree(source_dir)
    return {jobs: (statistics.median(r[0] for r in runs), statistics.median(r[1] for r in runs))
            for jobs, runs in samples.items()}


def target_rows(files, convert_jobs, small_files):
    """Each target on each file it applies to, target by target: (target, file, measured, limit, PASS or MISS)."""
    rows = []

    def add(target, label, measured, limit, met):
        rows.append((target, label, measured, limit, "PASS" if met else "MISS"))

    for (megabytes, fmt), (jobs, size) in files.items():
        label = f"T{fmt} {size / 1_000_000:.0f} MB"

        def wall(job, cores=ONE_CORE):
            return jobs[(job, cores)][0]

        def cpu(job, cores=ONE_CORE):
            return jobs[(job, cores)][1]

        if megabytes in (10, 50):
            if (MIDICSV, ONE_CORE) in jobs:
                ratio = wall(MIDICSV) / wall(LIST)
                add("korvane list, 1 core: times faster than midicsv", label, f"{ratio:.2f}x", ">= 5x", ratio >= 5)
            ratio = wall(LIST) / wall(CAT)
            add("korvane list, 1 core: times cat writing its text to a file", label, f"{ratio:.2f}x", "<= 3x",
                ratio <= 3)
        ratio = wall(LISTING) / wall(LIST)
        add("printed listing, 1 core: times korvane list", label, f"{ratio:.2f}x", "<= 1.15x", ratio <= 1.15)
        ratio = wall(LISTING, TWO_CORES) / wall(LISTING)
        add("printed listing, 2 cores: times 1 core", label, f"{ratio:.2f}x", "<= 1x", ratio <= 1)
        ratio, cores = max((cpu(LISTING, cores) / cpu(LIST), cores) for cores in CORE_LISTS)
        add("printed listing CPU, on any cores: times korvane list's on 1 core", label, f"{ratio:.2f}x ({cores})",
            "<= 1.3x", ratio <= 1.3)
        if megabytes in (10, 50):
            ratio = wall(conversion_job(fmt)) / wall(CP)
            add("conversion, 1 core: times cp", f"{label} {fmt}->{1 - fmt}", f"{ratio:.1f}x", "<= 6x", ratio <= 6)
        if (TERMINAL_LISTING, ALL_CORES) in jobs:
            ratio = wall(TERMINAL_LISTING, ALL_CORES) / wall(LISTING, ALL_CORES)
            add("printed listing from a terminal: times the piped run", label, f"{ratio:.2f}x", "<= 1.2x",
                ratio <= 1.2)
        if (SCREEN_LISTING, ALL_CORES) in jobs:
            ratio = wall(SCREEN_LISTING, ALL_CORES) / wall(LISTING, ALL_CORES)
            add("screen listing with N: times the printed listing", label, f"{ratio:.2f}x", "<= 2x", ratio <= 2)
        peaks = [(peak, f"{name}, {cores}") for (name, cores), (_, _, peak) in jobs.items()
                 if is_korvane(name) and peak is not None]
        if peaks:
            peak, name = max(peaks)
            limit = (size + 16_000_000) / MIB  # the file size plus 16 MB
            add("peak memory of every Korvane job (the largest)", label, f"{peak:.1f} MiB ({name})",
                f"<= {limit:.1f} MiB", peak <= limit)
    if convert_jobs:
        best_jobs, (best, _) = min(((j, r) for j, r in convert_jobs.items() if j is not None), key=lambda x: x[1][0])
        ratio = convert_jobs[None][0] / best
        add("convert, default jobs: times the best -j", f"{small_files} small files", f"{ratio:.2f}x (-j {best_jobs})",
            "<= 1.1x", ratio <= 1.1)
    order = []
    for row in rows:
        if row[0] not in order:
            order.append(row[0])
    return sorted(rows, key=lambda row: order.index(row[0]))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--sizes", default="1,10,50")
    parser.add_argument("--runs", type=int, default=5, help="runs per job; the median counts")
    parser.add_argument("--small-files", type=int, default=2000, help="small files converted at once; 0: none")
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
    if shutil.which("taskset") is None:
        sys.exit("taskset (util-linux) is needed to pin the jobs to one and two cores")

    files = {}
    with tempfile.TemporaryDirectory(prefix="korvane-bench-") as work:
        for megabytes in sizes:
            for fmt in (0, 1):
                files[(megabytes, fmt)] = measure_file(args, korvane, work, megabytes, fmt, tools)
        convert_jobs = measure_jobs(args, korvane, work) if args.small_files > 0 else {}

    print(f"{'file':>10} {'job':<27} {'cores':<9} {'seconds':>8} {'CPU s':>8} {'MB/s':>8} {'peak MiB':>9}")
    for (megabytes, fmt), (jobs, size) in files.items():
        size_mb = size / 1_000_000
        for (name, cores), (seconds, cpu, peak) in jobs.items():
            shown_cpu = f"{cpu:8.3f}" if cpu is not None else f"{'':8}"
            shown_peak = f"{peak:9.1f}" if peak is not None else f"{'':9}"
            print(f"{f'T{fmt} {size_mb:.1f}MB':>10} {name:<27} {cores:<9} {seconds:8.3f} {shown_cpu} "
                  f"{size_mb / seconds:8.1f} {shown_peak}")
    if convert_jobs:
        print(f"\nkorvane convert over {args.small_files} small files (every core):")
        for jobs, (seconds, cpu) in convert_jobs.items():
            print(f"  {'default' if jobs is None else f'-j {jobs}':<8} {seconds:8.3f} s  CPU {cpu:8.3f} s")

    rows = target_rows(files, convert_jobs, args.small_files)
    print(f"\ntargets (ratios of the medians of {args.runs} runs a job, on the same file, in this run):")
    header = ("target", "file", "measured", "limit", "result")
    widths = [max(len(str(row[i])) for row in rows + [header]) for i in range(5)]
    for row in [header] + rows:
        print("  " + "  ".join(str(cell).ljust(width) for cell, width in zip(row, widths)).rstrip())
    for (megabytes, fmt), (jobs, size) in files.items():
        if (MIDO, ALL_CORES) in jobs:
            ratio = jobs[(MIDO, ALL_CORES)][0] / jobs[(conversion_job(fmt), ALL_CORES)][0]
            print(f"  also: mido load+merge+save takes {ratio:.0f}x the conversion (T{fmt} {size / 1_000_000:.0f} MB)")
    missed = [row for row in rows if row[4] != "PASS"]
    print(f"\n{len(rows) - len(missed)} of {len(rows)} targets met")


if __name__ == "__main__":
    main()
