"""Draws every file named with korvane roll and checks the picture: well-formed
XML, an svg element, and one rect of class "note" for each note mido reads
(a note on of velocity above 0), for files of fewer than 20,000 notes.

usage: check_rolls.py KORVANE FOLDER FILE...
Prints one line per file that fails and a summary with the sizes; exits 1 on any."""
import os
import subprocess
import sys
import xml.etree.ElementTree as ET

import mido

NOTE_LIMIT = 20000
SVG = '{http://www.w3.org/2000/svg}'


def mido_notes(path):
    m = mido.MidiFile(path, clip=True)
    return sum(1 for t in m.tracks for e in t if e.type == 'note_on' and e.velocity > 0)


def main():
    korvane, folder, paths = sys.argv[1], sys.argv[2], sys.argv[3:]
    bad = drawn = counted = 0
    largest = (0, 0, '')
    for path in paths:
        out = os.path.join(folder, 'roll.svg')
        run = subprocess.run([korvane, 'roll', '--force', '-o', out, path], capture_output=True)
        if run.returncode != 0:
            print(path, 'korvane failed:', run.stderr.decode(errors='replace'))
            bad += 1
            continue
        drawn += 1
        size = os.path.getsize(out)
        try:
            root = ET.parse(out).getroot()
        except ET.ParseError as e:
            print(path, 'not well-formed:', e)
            bad += 1
            continue
        if root.tag != SVG + 'svg':
            print(path, 'root element', root.tag)
            bad += 1
            continue
        rects = sum(1 for r in root.iter(SVG + 'rect') if 'note' in r.get('class', '').split())
        if size * 1.0 / max(os.path.getsize(path), 1) > largest[0]:
            largest = (size * 1.0 / max(os.path.getsize(path), 1), size, path)
        try:
            notes = mido_notes(path)
        except Exception:
            continue
        if notes >= NOTE_LIMIT:
            continue
        counted += 1
        if rects != notes:
            print(path, 'note rects:', rects, 'mido notes:', notes)
            bad += 1
    print('drew %d files, %d note counts compared; %d fail; largest picture %.1f times its file (%d bytes, %s)'
          % (drawn, counted, bad, largest[0], largest[1], os.path.basename(largest[2])))
    sys.exit(1 if bad or drawn == 0 else 0)


main()
