"""Checks korvane lyrics --json against mido for every file named: the same
number of syllables, each within 10 ms of mido's time for its event. The
words are the Lyric events, or for a file without them that has karaoke
headers (Text events starting with "@") its other Text events.

usage: check_lyrics.py KORVANE FILE...
Prints one line per file that disagrees and a summary; exits 1 on any."""
import json
import subprocess
import sys

import mido

TOLERANCE = 0.010


def mido_times(path):
    m = mido.MidiFile(path, clip=True)
    if m.type == 2:
        return None
    now = 0.0
    lyrics, texts = [], []
    any_header = False
    for msg in m:
        now += msg.time
        if msg.type == 'lyrics':
            lyrics.append(now)
        elif msg.type == 'text':
            if msg.text.startswith('@'):
                any_header = True
            else:
                texts.append(now)
    if lyrics:
        return lyrics
    return texts if any_header else []


def main():
    korvane, paths = sys.argv[1], sys.argv[2:]
    bad = compared = with_words = syllables = unread = 0
    for path in paths:
        try:
            expected = mido_times(path)
        except Exception:
            unread += 1
            continue
        if expected is None:
            unread += 1
            continue
        run = subprocess.run([korvane, 'lyrics', '--json', path], capture_output=True)
        if run.returncode != 0:
            print(path, 'korvane failed:', run.stderr.decode(errors='replace'))
            bad += 1
            continue
        got = [s['seconds'] for s in json.loads(run.stdout)['syllables']]
        compared += 1
        if got:
            with_words += 1
            syllables += len(got)
        if len(got) != len(expected):
            print(path, 'syllables:', len(got), 'mido:', len(expected))
            bad += 1
            continue
        worst = max((abs(a - b) for a, b in zip(got, expected)), default=0)
        if worst > TOLERANCE:
            print(path, 'a syllable %.4f s from mido\'s time' % worst)
            bad += 1
    print('compared %d files (%d with words, %d syllables); %d disagree; %d mido cannot read or times as patterns'
          % (compared, with_words, syllables, bad, unread))
    sys.exit(1 if bad or compared == 0 else 0)


main()
