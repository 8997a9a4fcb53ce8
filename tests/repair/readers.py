#!/usr/bin/python3
"""Reads MIDI files with two independent readers, midicsv and python3-mido.

    readers.py agree FILE...    prints each FILE that both read, with the same notes
    readers.py repairs LIST     checks repaired files against their sources

Notes are compared as (track, tick, channel, note, velocity, on or off).

LIST has one line per repaired file: the source and the output, separated by
a tab. Every output must be read by midicsv and by mido (without clip), and
where mido reads the source, the output must hold at least its notes: every
(channel, note, velocity) of a note on is there as often. Prints one line per
problem and, for each pair, "notes NAME SOURCE OUTPUT" with the note ons mido
reads (SOURCE is - where mido refuses the source). Exits 1 on any problem.
"""
import collections
import subprocess
import sys

import mido


def mido_notes(path):
    """The notes mido reads, or None when it refuses the file."""
    try:
        midi = mido.MidiFile(path)
    except Exception:  # any refusal: the file is not read
        return None
    notes = []
    for number, track in enumerate(midi.tracks):
        tick = 0
        for message in track:
            tick += message.time
            if message.type in ("note_on", "note_off"):
                on = message.type == "note_on" and message.velocity > 0
                notes.append((number, tick, message.channel, message.note, message.velocity, on))
    return notes


def midicsv_notes(path):
    """The notes midicsv reads, or None when it fails."""
    run = subprocess.run(["midicsv", path], capture_output=True)
    if run.returncode != 0:
        return None
    notes = []
    for line in run.stdout.decode("latin-1").splitlines():
        fields = [f.strip() for f in line.split(",")]
        if len(fields) >= 6 and fields[2] in ("Note_on_c", "Note_off_c"):
            velocity = int(fields[5])
            on = fields[2] == "Note_on_c" and velocity > 0
            notes.append((int(fields[0]) - 1, int(fields[1]), int(fields[3]), int(fields[4]), velocity, on))
    return notes


def note_ons(notes):
    return collections.Counter((n[2], n[3], n[4]) for n in notes if n[5])


def agree(paths):
    for path in paths:
        a = mido_notes(path)
        if a is not None and a == midicsv_notes(path):
            print(path)
    return 0


def repairs(list_path):
    problems = 0
    with open(list_path, encoding="utf-8") as pairs:
        for line in pairs:
            source, output = line.rstrip("\n").split("\t")
            out_mido = mido_notes(output)
            if out_mido is None:
                print(f"{output}: mido refuses it")
                problems += 1
            if midicsv_notes(output) is None:
                print(f"{output}: midicsv refuses it")
                problems += 1
            source_mido = mido_notes(source)
            if source_mido is not None and out_mido is not None:
                missing = note_ons(source_mido) - note_ons(out_mido)
                if missing:
                    print(f"{output}: {sum(missing.values())} notes of the source are missing")
                    problems += 1
            name = source.rsplit("/", 1)[-1]
            source_count = "-" if source_mido is None else sum(note_ons(source_mido).values())
            output_count = "-" if out_mido is None else sum(note_ons(out_mido).values())
            print(f"notes {name} {source_count} {output_count}")
    return 1 if problems else 0


if __name__ == "__main__":
    if len(sys.argv) >= 2 and sys.argv[1] == "agree":
        sys.exit(agree(sys.argv[2:]))
    if len(sys.argv) == 3 and sys.argv[1] == "repairs":
        sys.exit(repairs(sys.argv[2]))
    sys.exit(__doc__)
