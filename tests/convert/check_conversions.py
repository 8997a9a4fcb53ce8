#!/usr/bin/python3
"""Checks the files an automatic conversion run wrote against their sources.

    check_conversions.py FOLDER LIST

LIST has one line per source in FOLDER: its file name, then the output file
name, separated by a tab. Every output is read by two independent readers,
midicsv and python3-mido. The source is read here by the reading rules of
Korvane itself (the status rule, chunks by their declared lengths, nothing
past a chunk's end or the file's end), with every filter allowed, and the
output must hold:

  Type 0 source: track 1 the meta and system exclusive events in source order,
  then one track per used channel, ascending, with that channel's messages.
  Type 1 source: one track with the events of track 1 and of every track that
  holds music, and the meta and system exclusive events of every other track
  that holds song events (a system exclusive message, or a meta event but End
  of Track, Sequence Number, Sequence/Track Name, Instrument Name, MIDI Channel
  Prefix and MIDI Port), merged by time (the lower track first at equal
  times), every channel message on its own channel.
  Type 2 source: the same, each track starting where the one before it ends.

Notes are compared as (tick, on or off, note, velocity, channel), the other
channel messages (controllers, programs, pressures, pitch bend) as (tick, kind,
data bytes, channel), meta events as (tick, type, data), system exclusive as
(tick, data without F0 and F7).
Every output track ends with exactly one End of Track, on the tick where the
source ends: a Type 0 source's track, the latest of a Type 1 source's tracks,
the sum of a Type 2 source's (a track without End of Track ends at its last
event). Prints one line per problem; exits 1 when there is any.
"""

import os
import subprocess
import sys

import mido
import mido.midifiles.meta as mido_meta
import mido.midifiles.midifiles as mido_files

# Meta events that stay with their track: a track without music that holds no
# other meta event and no system exclusive message is not merged.
TRACK_META_TYPES = {0x00, 0x03, 0x04, 0x20, 0x21, 0x2F}


def raw_meta_message(meta_type, data, delta=0):
    """Every meta event undecoded, so that one mido would refuse to decode (a key
    signature out of range) is still read, and compared byte for byte."""
    return mido_meta.UnknownMetaMessage(meta_type, data, time=delta)


mido_files.build_meta_message = raw_meta_message


def lenient_read_sysex(infile, delta, clip=False):
    """mido's own system exclusive reader, without its 0..127 check of the data."""
    length = mido_files.read_variable_int(infile)
    data = mido_files.read_bytes(infile, length)
    if data and data[0] == 0xF0:
        data = data[1:]
    if data and data[-1] == 0xF7:
        data = data[:-1]
    msg = mido.Message('sysex', time=delta)
    msg.__dict__['data'] = tuple(data)
    return msg


mido_files.read_sysex = lenient_read_sysex


def signed32(v):
    v &= 0xFFFFFFFF
    return v - (1 << 32) if v >= (1 << 31) else v


def be32(data, at):
    if at < 0 or at + 4 > len(data):
        raw = bytes(data[at + i] if 0 <= at + i < len(data) else 0 for i in range(4))
    else:
        raw = data[at:at + 4]
    return signed32(int.from_bytes(raw, 'big'))


class Reader:
    def __init__(self, data, pos):
        self.data = data
        self.pos = pos
        self.beyond = False  # read past the file's end (filler bytes, which the check cannot know)

    def byte(self):
        if 0 <= self.pos < len(self.data):
            b = self.data[self.pos]
        else:
            b = 0
            self.beyond = True
        self.pos += 1
        return b

    def vlq(self):
        value = 0
        for _ in range(5):
            b = self.byte()
            value = ((value << 7) | (b & 0x7F)) & 0x0FFFFFFF
            if b < 0x80:
                break
        return value


def data_count(s):
    if 0x80 <= s <= 0xBF or 0xE0 <= s <= 0xEF or s == 0xF2:
        return 2
    if 0xC0 <= s <= 0xDF or s == 0xF3:
        return 1
    return 0


class Status:
    def __init__(self):
        self.status = 0
        self.last_channel = 0


def event_start(r, st):
    b = r.byte()
    if b >= 0x80:
        st.status = b
        if b <= 0xEF:
            st.last_channel = b
    elif st.status in (0xFF, 0xF0, 0xF7) and st.last_channel:
        # A data byte after a meta or system exclusive event continues the channel status.
        st.status = st.last_channel
    if st.status < 0x80:
        return 'orphan', b
    if st.status == 0xFF:
        return 'meta', b
    if st.status in (0xF0, 0xF7):
        return 'sysex', b
    return 'channel', b


def channel_data(r, st, b):
    s = st.status
    n = data_count(s)
    d1 = d2 = 0
    if n > 0:
        d1 = r.byte() if b == s else b
        if n == 2:
            d2 = r.byte()
    return s, d1, d2


def copied_events(data, chunk_start):
    """The events of a track as the copy reads them: (tick, kind, ...)."""
    length = be32(data, chunk_start + 4)
    end = max(0, min(chunk_start + 8 + length, len(data)))
    r = Reader(data, chunk_start + 8)
    st = Status()
    time = r.vlq()
    events = []
    while r.pos < end:
        kind, b = event_start(r, st)
        if kind == 'orphan':
            r.byte()
            if r.pos > end:
                break
        elif kind == 'meta':
            typ = r.byte()
            n = r.vlq()
            if typ == 0x2F or n > end - r.pos:
                break
            events.append((time, 'meta', typ, bytes(data[r.pos:r.pos + n])))
            r.pos += n
        elif kind == 'sysex':
            n = r.vlq()
            if n > end - r.pos:
                break
            payload = bytes(data[r.pos:r.pos + n])
            if payload and payload[0] == 0xF0:
                payload = payload[1:]
            if payload and payload[-1] == 0xF7:
                payload = payload[:-1]
            events.append((time, 'sysex', payload))
            r.pos += n
        else:
            s, d1, d2 = channel_data(r, st, b)
            if r.pos > end:
                break
            if s < 0xF0:
                events.append((time, 'channel', s, d1 & 0x7F, d2 & 0x7F))
        if r.pos >= end:
            break
        time = signed32(time + r.vlq())
    return events


def scanned_track(data, chunk_start):
    """What the scan learns of a track, with every filter allowed: notes, events,
    first channel, channels used, whether it holds song events."""
    length = be32(data, chunk_start + 4)
    chunk_end = signed32(chunk_start + length + 8)
    r = Reader(data, chunk_start + 8)
    st = Status()
    meta_type = 0
    notes = events = 0
    song = False  # a song event that ends inside the chunk and the file, as the conversion copies it
    inside = min(chunk_end, len(data))
    first_channel = None
    used = set()
    tick = end = 0  # the track ends with the last event that starts inside its chunk
    while not (r.pos < 0 or r.pos >= len(data)):
        starts_inside = r.pos < chunk_end
        tick = signed32(tick + r.vlq())
        if starts_inside:
            end = tick
        kind, b = event_start(r, st)
        if kind == 'orphan':
            r.byte()
        elif kind == 'meta':
            meta_type = r.byte()
            n = r.vlq()
            if meta_type != 0x2F:
                r.pos += n
            song = song or (meta_type not in TRACK_META_TYPES and r.pos <= inside)
        elif kind == 'sysex':
            n = r.vlq()
            r.pos += max(n, 0)
            song = song or r.pos <= inside
        else:
            s, d1, d2 = channel_data(r, st, b)
            if 0x90 <= s <= 0x9F and d2 > 0:
                notes += 1
            elif 0xA0 <= s <= 0xEF or s in (0xF2, 0xF3):
                events += 1
        if 0x80 <= st.status <= 0xEF:
            used.add(st.status & 0x0F)
            if first_channel is None:
                first_channel = st.status & 0x0F
        if meta_type == 0x2F or r.pos > chunk_end or r.pos < 0 or r.pos >= len(data):
            break
    return notes, events, first_channel, used, r.beyond, song, end


def channel_item(event, channel):
    t, _, s, d1, d2 = event
    if 0x80 <= s <= 0x9F:
        return ('note', t, 'on' if s >= 0x90 else 'off', d1, d2, channel)
    return ('chan', t, s & 0xF0, d1, d2 if data_count(s) == 2 else 0, channel)


def item(event, channel=None):
    if event[1] == 'meta':
        return ('meta', event[0], event[2], event[3])
    if event[1] == 'sysex':
        return ('sysex', event[0], event[2])
    return channel_item(event, channel)


def expected_output(data):
    """The expected tracks (lists of items) and any doubt about them."""
    fmt = int.from_bytes(data[8:10], 'big')
    ntracks = int.from_bytes(data[10:12], 'big')
    doubts = []
    if fmt == 0:
        events = copied_events(data, 14)
        _, _, _, used, beyond, _, end = scanned_track(data, 14)
        if beyond:
            doubts.append('the scan reads past the end of the file')
        tracks = [[item(e) for e in events if e[1] != 'channel']]
        for c in sorted(used):
            tracks.append([channel_item(e, c) for e in events if e[1] == 'channel' and (e[2] & 0x0F) == c])
        return 1, tracks, doubts, events, [end] * len(tracks)
    count = min(ntracks, 99)
    starts = []
    at = 14
    for _ in range(count):
        starts.append(at)
        at = signed32(at + be32(data, at + 4) + 8)
    scanned = [scanned_track(data, s) for s in starts]
    taken = [t for t in range(2, count + 1) if scanned[t - 1][0] >= 1 or scanned[t - 1][1] >= 1]
    song_only = [t for t in range(2, count + 1) if t not in taken and scanned[t - 1][5]]
    if any(s[4] for s in scanned):
        doubts.append('the scan reads past the end of the file')
    # A Type 2 file's tracks play one after another.
    offset = {}
    end = 0
    for t in range(1, count + 1):
        track_end = scanned[t - 1][6]
        if fmt == 2:
            offset[t] = end
            end = signed32(end + track_end)
        else:
            offset[t] = 0
            end = max(end, track_end)
    # The merge as the conversion makes it: the earliest next event, the lower
    # track at equal times. (A damaged file's times can wrap round, so this is
    # not simply a sort.)
    streams = {t: [(signed32(e[0] + offset[t]),) + e[1:] for e in copied_events(data, starts[t - 1])]
               for t in ([1] if count >= 1 else []) + taken + song_only}
    next_index = {t: 0 for t in streams}
    merged = []
    while True:
        best, chosen = None, None
        for t in sorted(streams):
            if next_index[t] < len(streams[t]) and (best is None or streams[t][next_index[t]][0] < best):
                best, chosen = streams[t][next_index[t]][0], t
        if chosen is None:
            break
        merged.append((best, chosen, next_index[chosen], streams[chosen][next_index[chosen]]))
        next_index[chosen] += 1
    items = []
    for _, t, _, e in merged:
        if e[1] != 'channel':
            items.append(item(e))
        elif t == 1 or t in taken:
            items.append(channel_item(e, e[2] & 0x0F))
    return 0, [items], doubts, [m[3] for m in merged], [end]


LARGEST_DELTA = 0x0FFFFFFF


def as_written(items, end):
    """The items and the end with the ticks a reader finds: every delta time is
    written as at most LARGEST_DELTA, so a larger gap (a damaged file's) moves
    what follows."""
    out = []
    source_tick = written_tick = 0
    for i in items:
        delta = (i[1] - source_tick) & 0xFFFFFFFF
        written_tick = signed32(written_tick + min(delta, LARGEST_DELTA))
        source_tick = i[1]
        out.append((i[0], written_tick) + tuple(i[2:]))
    delta = (end - source_tick) & 0xFFFFFFFF
    if written_tick != source_tick or delta > LARGEST_DELTA:
        return out, None  # a damaged file's gap was cut: its end is no longer the source's
    return out, signed32(written_tick + delta)


def read_with_mido(path):
    """Per track: the items and the End of Track ticks, with every channel message's channel."""
    midi = mido.MidiFile(path)
    tracks = []
    for track in midi.tracks:
        tick = 0
        items, ends, last, channels = [], [], 0, set()
        for msg in track:
            tick = signed32(tick + msg.time)
            if msg.is_meta:
                if msg.type_byte == 0x2F:
                    ends.append(tick)
                    continue
                items.append(('meta', tick, msg.type_byte, bytes(msg.data)))
            elif msg.type == 'sysex':
                items.append(('sysex', tick, bytes(msg.data)))
            else:
                channels.add(msg.channel)
                if msg.type in ('note_on', 'note_off'):
                    items.append(('note', tick, 'on' if msg.type == 'note_on' else 'off', msg.note, msg.velocity,
                                  msg.channel))
                else:
                    raw = msg.bytes()
                    items.append(('chan', tick, raw[0] & 0xF0, raw[1], raw[2] if len(raw) > 2 else 0, msg.channel))
            last = tick
        tracks.append((items, ends, last, channels, len(track) > 0 and track[-1].is_meta and
                       track[-1].type_byte == 0x2F))
    return midi.type, tracks


def is_note_or_controller(i):
    return i[0] == 'note' or (i[0] == 'chan' and i[2] == 0xB0)


def notes_with_midicsv(path):
    """Per track, the note and controller messages that midicsv reads."""
    run = subprocess.run(['midicsv', path], capture_output=True, text=True, errors='replace')
    if run.returncode != 0:
        return None, run.stderr.strip()
    tracks = {}
    for line in run.stdout.splitlines():
        fields = [f.strip() for f in line.split(',')]
        if len(fields) >= 6 and fields[2] in ('Note_on_c', 'Note_off_c'):
            tracks.setdefault(int(fields[0]), []).append(
                ('note', int(fields[1]), 'on' if fields[2] == 'Note_on_c' else 'off', int(fields[4]), int(fields[5]),
                 int(fields[3])))
        elif len(fields) >= 6 and fields[2] == 'Control_c':
            tracks.setdefault(int(fields[0]), []).append(
                ('chan', int(fields[1]), 0xB0, int(fields[4]), int(fields[5]), int(fields[3])))
    return tracks, run.stderr.strip()


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return 'item %d: expected %r, written %r' % (i, x, y)
    return 'expected %d items, written %d' % (len(a), len(b))


def bytes_after_last_chunk(path):
    with open(path, 'rb') as f:
        data = f.read()
    at = 14
    for _ in range(int.from_bytes(data[10:12], 'big')):
        if at + 8 > len(data):
            break
        at += 8 + int.from_bytes(data[at + 4:at + 8], 'big')
    return len(data) - at


def kind_of(i):
    if i[0] == 'chan':
        return 'controllers' if i[2] == 0xB0 else 'other channel messages'
    return {'note': 'notes', 'meta': 'meta events', 'sysex': 'system exclusive'}[i[0]]


def check(folder, source, output, counts):
    problems = []
    with open(os.path.join(folder, source), 'rb') as f:
        data = f.read()
    path = os.path.join(folder, output)
    if not os.path.exists(path):
        return ['%s: no output %s' % (source, output)], []
    fmt, expected, doubts, _, ends = expected_output(data)
    written = [as_written(want, end) for want, end in zip(expected, ends)]
    expected = [w[0] for w in written]
    expected_ends = [w[1] for w in written]
    for want in expected:
        for i in want:
            counts[kind_of(i)] = counts.get(kind_of(i), 0) + 1
    trailing = bytes_after_last_chunk(path)
    if trailing != 0:
        problems.append('%s -> %s: %d bytes after the last track' % (source, output, trailing))
    try:
        written_format, tracks = read_with_mido(path)
    except Exception as e:  # any refusal of the reader is a finding
        return ['%s -> %s: mido cannot read it: %s' % (source, output, e)], doubts
    if written_format != fmt:
        problems.append('%s -> %s: format %d, expected %d' % (source, output, written_format, fmt))
    if len(tracks) != len(expected):
        problems.append('%s -> %s: %d tracks, expected %d' % (source, output, len(tracks), len(expected)))
    for n, (want, end, (items, ends, last, channels, ends_last)) in enumerate(zip(expected, expected_ends, tracks),
                                                                               start=1):
        if items != want:
            problems.append('%s -> %s track %d: %s' % (source, output, n, first_difference(want, items)))
        if len(ends) != 1 or not ends_last:
            problems.append('%s -> %s track %d: %d End of Track events, last message End of Track: %s'
                            % (source, output, n, len(ends), ends_last))
        elif end is None:
            doubts.append('track %d: a gap beyond the largest delta time, the end not compared' % n)
        elif ends[0] != end:
            problems.append('%s -> %s track %d: End of Track on tick %d, the source ends on %d'
                            % (source, output, n, ends[0], end))
        if fmt == 1 and n > 1:
            wanted = {i[5] for i in want}
            if channels - wanted and wanted:
                problems.append('%s -> %s track %d: channel messages on channels %s' % (source, output, n,
                                                                                       sorted(channels)))
    csv_notes, errors = notes_with_midicsv(path)
    if csv_notes is None:
        problems.append('%s -> %s: midicsv cannot read it: %s' % (source, output, errors))
    else:
        for n, (items, *_rest) in enumerate(tracks, start=1):
            # midicsv counts ticks unsigned, where they pass 2^31 in a damaged file.
            mido_notes = [(i[0], i[1] & 0xFFFFFFFF) + tuple(i[2:]) for i in items if is_note_or_controller(i)]
            if csv_notes.get(n, []) != mido_notes:
                problems.append('%s -> %s track %d: midicsv and mido read different notes or controllers'
                                % (source, output, n))
    return problems, doubts


def main():
    folder, listing = sys.argv[1], sys.argv[2]
    problems = []
    checked = 0
    counts = {}
    with open(listing) as f:
        pairs = [line.rstrip('\n').split('\t') for line in f if line.strip()]
    for source, output in pairs:
        found, doubts = check(folder, source, output, counts)
        checked += 1
        for d in doubts:
            print('note: %s: %s' % (source, d))
        problems.extend(found)
    for p in problems:
        print(p)
    kinds = ['notes', 'controllers', 'other channel messages', 'meta events', 'system exclusive']
    print('%d outputs checked (%s), %d problems' % (checked, ', '.join('%d %s' % (counts.get(k, 0), k) for k in kinds),
                                                   len(problems)))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
