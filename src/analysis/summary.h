// Everything the program learns about the open file: the summary slots, the
// per-track accumulators, the meter and its table, and the file-wide results.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "base/wrapping.h"

constexpr int SUMMARY_SLOTS = 100;
constexpr int METER_TABLE_SIZE = 35;
constexpr int32_t MIN_TRACK_NOTES = 1;
constexpr int32_t MIN_TRACK_EVENTS = 1;
constexpr uint8_t NONE = 255;
constexpr int DESCRIPTION_LIMIT = 60;
constexpr int TRACK_TEXTS_LIMIT = 80;

struct TrackSummary {
  int32_t chunk_start = 0;
  int32_t data_start = 0;
  uint8_t channel = NONE;
  uint8_t program = NONE;
  int32_t notes = 0;
  int32_t events = 0;
  Text description;
  int32_t next_event_time = 0;
  // The slot's source stream is read to its end, or is not to be read. A flag
  // of its own, as every tick value is one a file can reach.
  bool stream_finished = true;
  // The track holds a system exclusive message or a meta event that belongs to
  // the whole song (is_song_meta_event); set by the Type 1 scan.
  bool holds_song_events = false;
};

struct SummaryTable {
  TrackSummary slots[SUMMARY_SLOTS];
};

struct TrackAccumulators {
  int32_t note_counter = 0;
  int32_t event_counter = 0;
  uint8_t first_program = NONE;
  Text name_texts;
  Text other_texts;
  bool roland_fit = true;
  bool yamaha_fit = true;
};

struct MeterState {
  uint8_t numerator = 4;
  uint8_t denominator_power = 2;
  int32_t beats_per_measure = 4;
  int32_t ticks_per_measure = 384;
  int32_t ticks_per_beat = 96;
  int32_t ticks_per_measure_at_96 = 384;
  int32_t change_tick = 0;
  int32_t change_measure = 1;
  int32_t current_tick = 0;
  // The division the fields above were worked out for by set_meter; -1 when
  // they were set by hand, so that loading a meter from the table redoes them.
  int32_t worked_out_for_division = -1;
};

struct MeterEntry {
  int32_t change_tick = -1;
  int32_t change_measure = 1;
  int32_t numerator = 4;
  int32_t denominator_power = 2;
};

struct MeterTable {
  MeterEntry entries[METER_TABLE_SIZE + 1];  // 1..35
  int32_t count = 0;
  // Entries are only ever added at the end between two resets, so a search
  // for a later tick can go on from where the last one stopped.
  uint32_t resets = 0;
  uint32_t search_resets = UINT32_MAX;
  int32_t search_tick = 0;
  int32_t search_index = 1;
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

struct Program;

void reset_meter_table(Program& p);
// The per-file defaults, once a header has passed its check.
void set_file_defaults(Program& p);
// Measures of a track ending at the current tick.
int32_t track_measures_now(const Program& p);
// Whether a track slot holds music.
bool track_holds_music(const TrackSummary& slot);
// Whether a meta event matters to the song beyond its own track (tempo, meter,
// words, markers, setup): every type but End of Track, Sequence Number,
// Sequence/Track Name, Instrument Name, MIDI Channel Prefix and MIDI Port.
bool is_song_meta_event(uint8_t meta_type);

// Division in the measure arithmetic, truncating toward zero. A measure or
// beat of 0 ticks (division 0, or a division too small for the time
// signature) is taken as 1 tick long, so every position stays defined.
struct MeterQuotient {
  int32_t quotient;
  int32_t remainder;
};
MeterQuotient meter_divide(int32_t value, int32_t divisor);
