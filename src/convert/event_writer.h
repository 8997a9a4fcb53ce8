// The Standard MIDI File as the program writes it: chunks, quantities and the
// copying of events with channel selection, filters, drum map and running status.
#pragma once

#include <cstdint>

#include "analysis/summary.h"
#include "base/text.h"

struct Program;

constexpr uint8_t CHANNEL_FILTER_META = 16;
constexpr uint8_t CHANNEL_FILTER_ALL = 255;
// Meta and system exclusive events only, of a stream merged with others: one
// event a call, as with CHANNEL_FILTER_ALL.
constexpr uint8_t CHANNEL_FILTER_MERGED_META = 17;

struct WriterState {
  int32_t current_time = 0;
  int32_t last_written_time = 0;
  uint8_t output_status = 0;
  uint8_t current_stream = 0;
  int16_t drum_stream = 17;
  uint8_t stream_slot[SUMMARY_SLOTS] = {};
  uint8_t slot_channel[SUMMARY_SLOTS] = {};
  int32_t length_field_position = 0;
  int32_t end_time = 0;
  uint8_t running_status[SUMMARY_SLOTS] = {};  // of each source cursor
  // The last channel status of each source cursor: a data byte right after a
  // meta or system exclusive event continues it, as the reader's status rule says.
  uint8_t channel_status[SUMMARY_SLOTS] = {};
  // Where each source stream's data ends: its chunk's declared end or the end
  // of the file, whichever comes first. No stream is read past it.
  int32_t stream_end[SUMMARY_SLOTS] = {};
};

// Names shared by both conversions and the drum map setup.
struct ConversionSettings {
  int16_t drum_channel = 0;
  Text drum_file_name;
  Text output_name;
};

// At most 0x0FFFFFFF: a larger value, taken as unsigned, is cut to that.
void write_vlq(Program& p, int32_t value);
void write_be32(Program& p, int32_t value);
void write_header_chunk(Program& p, uint8_t format, int16_t track_count);
void begin_track(Program& p);
void end_track(Program& p);
// Copies or skips the next event of the stream at current_time and moves its
// cursor on. With any selection but the two of a merge the stream is copied on
// its own, and events that are neither written nor change the writer are
// passed over in the same call, current_time following them.
void copy_next_event(Program& p, uint8_t stream, uint8_t channel_selection);
void write_channel_message(Program& p, uint8_t status, uint8_t data1);
void write_channel_message(Program& p, uint8_t status, uint8_t data1, uint8_t data2);
// The per-track reset that goes with begin_track.
void reset_track_output(Program& p);
// Sets the end of a source stream from the track chunk that starts at chunk_start.
void set_stream_end(Program& p, uint8_t stream, int32_t chunk_start);
// Reads a stream's first delta time at its data start: its first event's time.
void prime_stream(Program& p, uint8_t stream);
