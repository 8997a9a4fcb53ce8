/*
 * Turns the bytes of a Standard MIDI File into a Song, then answers where a tick or a measure lies
 * in it. read_song finds the header and walks the chunks, handing track chunks to read_track,
 * which appends notes, texts, tempos and meters to the song's lists in file order. complete_maps
 * runs once after the last track: it sorts those lists, times the tempos and numbers the measures.
 * The position functions search the sorted maps and take the first meter without checking for an
 * empty list, so they need a song that read_song returned true for.
 */
#include "song/song.h"

#include <algorithm>
#include <cstring>

#include "smf/smf_reader.h"
#include "smf/timing.h"

namespace {

constexpr uint8_t META_TRACK_NAME = 0x03;
constexpr uint8_t META_SET_TEMPO = 0x51;
// Four bytes of tag, then four of big-endian length; the length does not count these eight.
constexpr size_t CHUNK_HEADER = 8;
constexpr size_t RIFF_SEARCH = 64;  // a RIFF wrapper's "MThd" lies within its first bytes
constexpr int KEYS = 128;

// The caller makes sure that count bytes can be read. Four bytes at most fit the result: 07 A1 20
// with a count of 3 gives 500000.
uint32_t big_endian(const uint8_t* at, int count) {
  uint32_t value = 0;
  for (int k = 0; k < count; ++k) value = value << 8 | at[k];
  return value;
}

// Reads forward over one track chunk's data, never past its end.
struct TrackBytes {
  // at never passes end, so end - at is never negative and can be compared as a size.
  const uint8_t* at;
  const uint8_t* end;
  bool more() const { return at < end; }
  // At the end this gives 0 and stays put, so a caller that must notice the end has to check for
  // it by other means.
  uint8_t next() { return at < end ? *at++ : 0; }
  // A variable-length number as the reader takes it; false when the data ends inside it.
  bool number(uint32_t& value) {
    // Each byte goes through vlq_step until that reports the last one: 81 48 gives 1 * 128 + 72 =
    // 200. A number still going on after VLQ_MAX_BYTES bytes is taken as it stands and counts as
    // read.
    value = 0;
    for (int k = 0; k < VLQ_MAX_BYTES; ++k) {
      if (at >= end) return false;
      if (!vlq_step(value, *at++)) return true;
    }
    return true;
  }
  // The count is held against what is left before the pointer moves, so a length larger than the
  // data changes nothing and returns false.
  bool skip(uint32_t count) {
    if (count > static_cast<size_t>(end - at)) return false;
    at += count;
    return true;
  }
};

// The notes sounding on one track, each key's starts in the order they came.
struct SoundingNotes {
  // One list for each channel and key, at channel * KEYS + key. A key may be struck again before
  // its note off, so each place holds a list and not a single note.
  std::vector<std::vector<SongNote>> keys = std::vector<std::vector<SongNote>>(CHANNELS * KEYS);
  void end_all(int64_t tick, std::vector<SongNote>& notes) {
    for (auto& starts : keys) {
      for (SongNote& note : starts) {
        // Notes still sounding end at the track's last tick, and never before their own start.
        note.end = std::max(tick, note.start);
        notes.push_back(note);
      }
      // The same object serves every track, so the lists must be empty before the next one;
      // otherwise its note offs would end this track's notes.
      starts.clear();
    }
  }
};

// One track's events from offset on the time line; returns the tick of its last event.
int64_t read_track(TrackBytes data, uint16_t track_number, int64_t offset, Song& song, SoundingNotes& sounding) {
  // The caller adds the track before the call. The reference stays good because nothing here adds
  // another.
  SongTrack& track = song.tracks.back();
  int64_t tick = offset;
  // Both start at 0 for each track, so running status does not carry over from the track before.
  uint8_t status = 0;
  uint8_t last_channel_status = 0;
  while (data.more()) {
    uint32_t delta = 0;
    if (!data.number(delta) || !data.more()) break;
    // The new time is kept aside until the event is known to be whole. An event cut off by the
    // chunk's end therefore adds nothing to the track's length.
    const int64_t at_tick = tick + delta;
    const uint8_t first = *data.at;
    apply_status_rule(first, status, last_channel_status);
    // Only a status byte is stepped over. Under running status the first byte is already data and
    // must stay: after 90 3C 40, a delta and then 3E 40 start key 62.
    if (first >= 0x80) ++data.at;
    if (status == 0xFF) {
      const uint8_t type = data.next();
      uint32_t length = 0;
      // The length is checked against the data left before body is used, so the branches below may
      // read up to length bytes from it.
      if (!data.number(length) || length > static_cast<size_t>(data.end - data.at)) break;
      const uint8_t* body = data.at;
      // The position moves past the body before the type is looked at, so a type not handled below
      // is skipped whole.
      data.at += length;
      tick = at_tick;
      // The tick has been moved by now, so the delta before End of Track counts in the track's
      // length. Bytes after it in the chunk are not read.
      if (type == META_END_OF_TRACK) break;
      if (type == META_SET_TEMPO && length >= 3) song.tempos.push_back({tick, 0, big_endian(body, 3)});
      // The second byte is a power of two: 6/8 comes as 6 and 3. The measure number and length put
      // in here are placeholders that complete_maps replaces.
      if (type == META_TIME_SIGNATURE && length >= 2) song.meters.push_back({tick, 1, body[0], body[1], 0});
      // The first name that is not empty stays; an empty one leaves room for a later one.
      if (type == META_TRACK_NAME && track.name.empty()) track.name.assign(reinterpret_cast<const char*>(body), length);
      if (type == META_TEXT || type == META_LYRIC)
        song.texts.push_back({tick, track_number, type, std::string(reinterpret_cast<const char*>(body), length)});
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (!data.number(length) || !data.skip(length)) break;
      tick = at_tick;
    } else if (status >= 0x80) {
      const int count = data_byte_count(status);
      // Checked before the data bytes are read, as both reads below rely on it.
      if (count > data.end - data.at) break;
      const uint8_t data1 = count > 0 ? data.at[0] : 0;
      const uint8_t data2 = count > 1 ? data.at[1] : 0;
      data.at += count;
      tick = at_tick;
      // This has to come before the channel is taken: in a system message the low four bits are
      // part of the message type.
      if (status >= 0xF0) continue;  // a system message: nothing of the song's
      const int channel = status & 0x0F;
      const uint8_t kind = status & 0xF0;
      // A note on with velocity 0 is a note off, which lets a file end notes under running status.
      const bool note_on = kind == 0x90 && data2 > 0;
      const bool note_off = kind == 0x80 || (kind == 0x90 && data2 == 0);
      // First means first in reading order, track after track, so a program in an earlier track
      // wins over one in a later track whatever their ticks.
      if (kind == 0xC0 && song.programs[channel] < 0) song.programs[channel] = data1 & 0x7F;
      // The mask keeps the index in range: at most 15 * 128 + 127 = 2047 of 2048 lists.
      auto& starts = sounding.keys[channel * KEYS + (data1 & 0x7F)];
      if (note_on) {
        starts.push_back(
            {tick, tick, track_number, static_cast<uint8_t>(channel), static_cast<uint8_t>(data1 & 0x7F), data2});
        ++track.notes;
        // The shift binds before the or, so channel 9 sets bit 0x200.
        track.channels = static_cast<uint16_t>(track.channels | 1u << channel);
      } else if (note_off && !starts.empty()) {
        // A note off ends the oldest start of its key. Starts at 0 and 96 with offs at 120 and 200
        // give notes 0 to 120 and 96 to 200. An off with no start is ignored.
        SongNote note = starts.front();
        starts.erase(starts.begin());
        note.end = tick;
        song.notes.push_back(note);
      }
    } else {
      ++data.at;  // a data byte before any status: passed over
      tick = at_tick;
    }
  }
  sounding.end_all(tick, song.notes);
  return tick;
}

// The tempo and meter maps in time order, each starting at tick 0, with their seconds and measures.
void complete_maps(Song& song) {
  auto by_tick = [](const auto& a, const auto& b) { return a.tick < b.tick; };
  // Tracks were appended one after another, so a stable sort leaves changes at one tick in track
  // order, and the lookups then let the last of them hold.
  std::stable_sort(song.tempos.begin(), song.tempos.end(), by_tick);
  std::stable_sort(song.meters.begin(), song.meters.end(), by_tick);
  // The defaults put in front are 120 beats a minute and 4/4. Timing must wait for this and the
  // sort, as it walks the tempos in tick order.
  if (song.tempos.empty() || song.tempos.front().tick > 0) song.tempos.insert(song.tempos.begin(), TempoChange{});
  if (song.meters.empty() || song.meters.front().tick > 0) song.meters.insert(song.meters.begin(), MeterPoint{});

  const SmpteTiming smpte = smpte_timing(song.division);
  time_tempo_changes(song.tempos, song.division);
  // An SMPTE file has no beats: its measures count as 4/4 at 120 beats a minute.
  const int64_t quarter = smpte.smpte ? static_cast<int64_t>(smpte_ticks_per_second(smpte) / 2) : song.division;
  for (size_t k = 0; k < song.meters.size(); ++k) {
    MeterPoint& point = song.meters[k];
    // Works in quarters of a tick, divided out at the end. At division 96, 6/8 gives 96 * 4 * 6 =
    // 2304, shifted right by 1 to 1152, then 288 ticks. The denominator's power is any byte, so
    // the right shift is capped at 62 to stay defined for 64 bits.
    int64_t ticks = quarter * 4 * point.numerator;
    ticks = point.denominator_power <= 2 ? ticks << (2 - point.denominator_power)
                                         : ticks >> std::min<int>(point.denominator_power - 2, 62);
    // At least 1, even for a numerator or division of 0, because measure lengths are divisors here
    // and in song_position.
    point.ticks_per_measure = std::max<int64_t>(ticks / 4, 1);
    if (k > 0) {
      const MeterPoint& before = song.meters[k - 1];
      // Rounds down: with 384 ticks a measure from tick 0, a change at 1152 starts measure 4, and
      // one at 1000 starts measure 3. The point before must already have its number and length, so
      // the loop runs in tick order.
      point.measure = before.measure + (point.tick - before.tick) / before.ticks_per_measure;
    }
  }
  // A change within a measure starts a measure of that number, as the listing counts them.
  std::stable_sort(song.notes.begin(), song.notes.end(), [](const SongNote& a, const SongNote& b) {
    // Notes were appended as they ended, not as they started, so they need sorting even within one
    // track.
    return a.start != b.start ? a.start < b.start : a.track < b.track;
  });
  std::stable_sort(song.texts.begin(), song.texts.end(), by_tick);
}

const MeterPoint& meter_at(const Song& song, int64_t tick) {
  // Finds the first meter after the tick and steps back one, to the last at or before it. A tick
  // before every meter gets the first.
  auto after = std::upper_bound(song.meters.begin(), song.meters.end(), tick,
                                [](int64_t t, const MeterPoint& p) { return t < p.tick; });
  return after == song.meters.begin() ? song.meters.front() : *(after - 1);
}

}  // namespace

bool read_song(std::span<const uint8_t> bytes, Song& song) {
  // Cleared before any check, so a false return leaves an empty song and nothing of an earlier
  // one.
  song = Song{};
  song.programs.fill(-1);
  size_t start = 0;
  if (bytes.size() >= 4 && std::memcmp(bytes.data(), "RIFF", 4) == 0) {
    // When no tag is found, start ends up where the check below fails, so the search needs no
    // result of its own.
    for (start = 4; start + 4 <= std::min(bytes.size(), RIFF_SEARCH); ++start)
      if (std::memcmp(bytes.data() + start, "MThd", 4) == 0) break;
  }
  // 14 bytes are the chunk header and the three two-byte fields read below.
  if (start + 14 > bytes.size() || std::memcmp(bytes.data() + start, "MThd", 4) != 0) return false;
  const uint8_t* header = bytes.data() + start;
  const uint32_t header_length = big_endian(header + 4, 4);
  song.format = static_cast<uint16_t>(big_endian(header + 8, 2));
  const uint32_t announced = big_endian(header + 10, 2);
  song.division = static_cast<uint16_t>(big_endian(header + 12, 2));

  SoundingNotes sounding;
  // A longer header is skipped by its own length; a shorter claim still counts as
  // SMF_HEADER_LENGTH.
  size_t chunk = start + CHUNK_HEADER + std::max<uint32_t>(header_length, SMF_HEADER_LENGTH);
  int64_t offset = 0;  // where a Type 2 file's next pattern starts
  // chunk is compared with the size first, since the subtraction would wrap around if it lay
  // beyond. Chunks of other kinds are passed over and do not count towards the announced tracks.
  while (song.tracks.size() < announced && chunk < bytes.size() && bytes.size() - chunk >= CHUNK_HEADER) {
    const uint8_t* at = bytes.data() + chunk;
    const size_t length = big_endian(at + 4, 4);
    const size_t room = bytes.size() - chunk - CHUNK_HEADER;
    // A chunk may claim more than the file holds; the track then gets only the bytes that are
    // there.
    const size_t held = std::min(length, room);
    if (std::memcmp(at, "MTrk", 4) == 0) {
      song.tracks.emplace_back();
      const auto number = static_cast<uint16_t>(std::min<size_t>(song.tracks.size(), UINT16_MAX));
      const int64_t end = read_track({at + CHUNK_HEADER, at + CHUNK_HEADER + held}, number, offset, song, sounding);
      song.end_tick = std::max(song.end_tick, end);
      // Only Type 2 patterns follow one another. In other formats the offset stays 0, so all
      // tracks start together.
      if (song.format == 2) offset = end;
    }
    // Nothing can follow a chunk that reaches the end of the bytes. Leaving here also keeps an
    // oversized length out of the sum below.
    if (length >= room) break;
    chunk += CHUNK_HEADER + length;
  }
  complete_maps(song);
  return true;
}

double song_seconds(const Song& song, int64_t tick) { return seconds_at_tick(song.tempos, song.division, tick); }

// All three numbers count from 1. In 6/8 with 288 ticks a measure and 48 a beat, tick 700 is 2
// measures and 124 ticks in, so 3.3.29. A beat is the measure divided by the numerator, here an
// eighth.
MeasurePosition song_position(const Song& song, int64_t tick) {
  const MeterPoint& meter = meter_at(song, tick);
  const int64_t elapsed = std::max<int64_t>(tick - meter.tick, 0);
  const int64_t per_beat = std::max<int64_t>(meter.ticks_per_measure / std::max<int>(meter.numerator, 1), 1);
  const int64_t in_measure = elapsed % meter.ticks_per_measure;
  return {meter.measure + elapsed / meter.ticks_per_measure, in_measure / per_beat + 1, in_measure % per_beat + 1};
}

std::string position_text(const MeasurePosition& position) {
  return std::to_string(position.measure) + "." + std::to_string(position.beat) + "." + std::to_string(position.tick);
}

int64_t song_measures(const Song& song) {
  // Looks at the last tick before the end, so a song that stops on a bar line does not count the
  // measure after it: an end at 768 with 384 ticks a measure gives 2, not 3.
  return std::max<int64_t>(song_position(song, std::max<int64_t>(song.end_tick - 1, 0)).measure, 1);
}

int64_t measure_start(const Song& song, int64_t measure) {
  // The reverse of song_position, searching by measure number, which never falls from one meter to
  // the next. With 3/4 of 288 ticks from measure 4 at tick 1152, measure 6 starts at 1152 + 2 *
  // 288 = 1728. Where meters share a number, the last one counts.
  auto after = std::upper_bound(song.meters.begin(), song.meters.end(), measure,
                                [](int64_t m, const MeterPoint& p) { return m < p.measure; });
  const MeterPoint& meter = after == song.meters.begin() ? song.meters.front() : *(after - 1);
  return meter.tick + (measure - meter.measure) * meter.ticks_per_measure;
}

const char* general_midi_program(int program) {
  // The place in the list is the program number, counted from 0, so the order must not change.
  static constexpr const char* NAMES[128] = {"Acoustic Grand Piano",
                                             "Bright Acoustic Piano",
                                             "Electric Grand Piano",
                                             "Honky-tonk Piano",
                                             "Electric Piano 1",
                                             "Electric Piano 2",
                                             "Harpsichord",
                                             "Clavinet",
                                             "Celesta",
                                             "Glockenspiel",
                                             "Music Box",
                                             "Vibraphone",
                                             "Marimba",
                                             "Xylophone",
                                             "Tubular Bells",
                                             "Dulcimer",
                                             "Drawbar Organ",
                                             "Percussive Organ",
                                             "Rock Organ",
                                             "Church Organ",
                                             "Reed Organ",
                                             "Accordion",
                                             "Harmonica",
                                             "Tango Accordion",
                                             "Acoustic Guitar (nylon)",
                                             "Acoustic Guitar (steel)",
                                             "Electric Guitar (jazz)",
                                             "Electric Guitar (clean)",
                                             "Electric Guitar (muted)",
                                             "Overdriven Guitar",
                                             "Distortion Guitar",
                                             "Guitar Harmonics",
                                             "Acoustic Bass",
                                             "Electric Bass (finger)",
                                             "Electric Bass (pick)",
                                             "Fretless Bass",
                                             "Slap Bass 1",
                                             "Slap Bass 2",
                                             "Synth Bass 1",
                                             "Synth Bass 2",
                                             "Violin",
                                             "Viola",
                                             "Cello",
                                             "Contrabass",
                                             "Tremolo Strings",
                                             "Pizzicato Strings",
                                             "Orchestral Harp",
                                             "Timpani",
                                             "String Ensemble 1",
                                             "String Ensemble 2",
                                             "Synth Strings 1",
                                             "Synth Strings 2",
                                             "Choir Aahs",
                                             "Voice Oohs",
                                             "Synth Voice",
                                             "Orchestra Hit",
                                             "Trumpet",
                                             "Trombone",
                                             "Tuba",
                                             "Muted Trumpet",
                                             "French Horn",
                                             "Brass Section",
                                             "Synth Brass 1",
                                             "Synth Brass 2",
                                             "Soprano Sax",
                                             "Alto Sax",
                                             "Tenor Sax",
                                             "Baritone Sax",
                                             "Oboe",
                                             "English Horn",
                                             "Bassoon",
                                             "Clarinet",
                                             "Piccolo",
                                             "Flute",
                                             "Recorder",
                                             "Pan Flute",
                                             "Blown Bottle",
                                             "Shakuhachi",
                                             "Whistle",
                                             "Ocarina",
                                             "Lead 1 (square)",
                                             "Lead 2 (sawtooth)",
                                             "Lead 3 (calliope)",
                                             "Lead 4 (chiff)",
                                             "Lead 5 (charang)",
                                             "Lead 6 (voice)",
                                             "Lead 7 (fifths)",
                                             "Lead 8 (bass + lead)",
                                             "Pad 1 (new age)",
                                             "Pad 2 (warm)",
                                             "Pad 3 (polysynth)",
                                             "Pad 4 (choir)",
                                             "Pad 5 (bowed)",
                                             "Pad 6 (metallic)",
                                             "Pad 7 (halo)",
                                             "Pad 8 (sweep)",
                                             "FX 1 (rain)",
                                             "FX 2 (soundtrack)",
                                             "FX 3 (crystal)",
                                             "FX 4 (atmosphere)",
                                             "FX 5 (brightness)",
                                             "FX 6 (goblins)",
                                             "FX 7 (echoes)",
                                             "FX 8 (sci-fi)",
                                             "Sitar",
                                             "Banjo",
                                             "Shamisen",
                                             "Koto",
                                             "Kalimba",
                                             "Bagpipe",
                                             "Fiddle",
                                             "Shanai",
                                             "Tinkle Bell",
                                             "Agogo",
                                             "Steel Drums",
                                             "Woodblock",
                                             "Taiko Drum",
                                             "Melodic Tom",
                                             "Synth Drum",
                                             "Reverse Cymbal",
                                             "Guitar Fret Noise",
                                             "Breath Noise",
                                             "Seashore",
                                             "Bird Tweet",
                                             "Telephone Ring",
                                             "Helicopter",
                                             "Applause",
                                             "Gunshot"};
  // The -1 that a song holds for a channel without a program gives an empty string, not a null
  // pointer.
  return program >= 0 && program < 128 ? NAMES[program] : "";
}
