// A Standard MIDI File read whole from its bytes into what the words and
// pictures of a song are made from: its notes with their lengths, its texts,
// its tempo map and meter map, and what each track and channel is. Every read
// is bounded by the bytes and by each chunk; data that cannot be read ends the
// track it is in, never the reading.
//
//   Song song;
//   if (read_song(bytes, song)) double at = song_seconds(song, song.notes[0].start);
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "smf/timing.h"

constexpr int CHANNELS = 16;
constexpr int DRUM_CHANNEL = 9;  // channel 10, as General MIDI plays drums
constexpr uint8_t META_TEXT = 0x01;
constexpr uint8_t META_LYRIC = 0x05;

struct SongNote {
  int64_t start = 0;  // ticks on the file's one time line
  int64_t end = 0;    // its note off, or its track's end for a note never ended
  uint16_t track = 1;
  uint8_t channel = 0;
  uint8_t key = 60;
  uint8_t velocity = 64;
};

// A Text or Lyric event, its bytes as the file holds them.
struct SongText {
  int64_t tick = 0;
  uint16_t track = 1;
  uint8_t type = META_TEXT;
  std::string bytes;
};

// A time signature, and the number of the measure that starts with it.
struct MeterPoint {
  int64_t tick = 0;
  int64_t measure = 1;
  uint8_t numerator = 4;
  uint8_t denominator_power = 2;
  int64_t ticks_per_measure = 384;
};

struct SongTrack {
  std::string name;  // its first Track Name, as the file holds it
  int64_t notes = 0;
  uint16_t channels = 0;  // a bit for each channel its notes play on
};

struct Song {
  uint16_t format = 1;
  uint16_t division = 96;
  int64_t end_tick = 0;
  std::vector<SongTrack> tracks;         // track 1 first
  std::vector<SongNote> notes;           // by start, then track
  std::vector<SongText> texts;           // Text and Lyric events by tick, then track
  std::vector<TempoChange> tempos;       // the first at tick 0
  std::vector<MeterPoint> meters;        // the first at tick 0
  std::array<int, CHANNELS> programs{};  // the first program each channel plays; -1 for none
};

// False when the bytes hold no "MThd" header (a RIFF wrapper is looked through).
bool read_song(std::span<const uint8_t> bytes, Song& song);

// A tick's time in seconds through the tempo map, or the SMPTE clock.
double song_seconds(const Song& song, int64_t tick);

struct MeasurePosition {
  int64_t measure = 1;
  int64_t beat = 1;
  int64_t tick = 1;  // within the beat, from 1 as the listing counts it
};
MeasurePosition song_position(const Song& song, int64_t tick);
// "12.3.1"
std::string position_text(const MeasurePosition& position);
// The measures the song spans, at least one.
int64_t song_measures(const Song& song);
// Where a measure starts; measures past the end go on in the last meter.
int64_t measure_start(const Song& song, int64_t measure);
// The General MIDI name of a program 0..127: "Acoustic Grand Piano".
const char* general_midi_program(int program);
