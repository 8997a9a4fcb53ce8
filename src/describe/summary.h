// Everything the program learns about the open file: the summary slots, the
// per-track accumulators and the file-wide results (the meter has its own file).
#pragma once

#include <cstdint>

#include "base/text.h"
#include "describe/meter.h"

constexpr int SUMMARY_SLOTS = 100;
constexpr int32_t MIN_TRACK_NOTES = 1;
constexpr int32_t MIN_TRACK_EVENTS = 1;
// A slot or track that has met no channel message, or no program change.
constexpr uint8_t NO_CHANNEL = 255;
constexpr uint8_t NO_PROGRAM = 255;
constexpr int DESCRIPTION_LIMIT = 60;
constexpr int TRACK_TEXTS_LIMIT = 80;

struct TrackSummary {
  int32_t chunk_start = 0;
  int32_t data_start = 0;
  uint8_t channel = NO_CHANNEL;
  // A Type 1 track met a channel message; without one its channel is 0 only for the conversions.
  bool has_channel_messages = false;
  uint8_t program = NO_PROGRAM;
  int32_t notes = 0;
  int32_t events = 0;
  Text description;
  // The track holds a system exclusive message or a meta event that belongs to
  // the whole song (is_song_meta_event); set by the Type 1 scan.
  bool holds_song_events = false;
  // The tick the track ends on: its End of Track, or its last event where it
  // has none; set by the Type 1 scan.
  int32_t end_tick = 0;
  // Every note of the track is a drum of the Roland or Yamaha drum set; set by the Type 1 scan.
  bool roland_fit = true;
  bool yamaha_fit = true;
};

struct SummaryTable {
  TrackSummary slots[SUMMARY_SLOTS];
};

struct TrackAccumulators {
  int32_t note_counter = 0;
  int32_t event_counter = 0;
  uint8_t first_program = NO_PROGRAM;
  Text name_texts;
  Text other_texts;
  bool roland_fit = true;
  bool yamaha_fit = true;
};

struct FileResults {
  int32_t measure_count = 0;
  int16_t first_tempo = 0;
  int16_t current_tempo = 120;
  bool category_used[17] = {};  // 1..16
};

struct TrackWalk {
  int32_t next_chunk_position = 14;
  int32_t chunk_length = 0;
  int32_t track_measures = 0;
};

struct SmfHeader;

// The per-file defaults, once a header has passed its check.
void set_file_defaults(SummaryTable& summary, TrackWalk& walk, Meter& meter, FileResults& results,
                       const SmfHeader& header);
// Whether a track slot holds music.
bool track_holds_music(const TrackSummary& slot);
// Whether a meta event matters to the song beyond its own track (tempo, meter,
// words, markers, setup): every type but End of Track, Sequence Number,
// Sequence/Track Name, Instrument Name, MIDI Channel Prefix and MIDI Port.
bool is_song_meta_event(uint8_t meta_type);
