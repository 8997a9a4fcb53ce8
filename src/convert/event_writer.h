// The Standard MIDI File as the program writes it: chunks, quantities and the
// copying of events with channel selection, filters, drum map and running status.
#pragma once

#include <cstdint>

#include "analysis/summary.h"
#include "console/text.h"

struct Program;

constexpr int32_t END_OF_STREAM = 99999999;
constexpr uint8_t CHANNEL_FILTER_META = 16;
constexpr uint8_t CHANNEL_FILTER_ALL = 255;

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
  int32_t stream_end[SUMMARY_SLOTS] = {};      // where each source stream's data ends
};

// Names shared by both conversions and the drum map setup.
struct ConversionSettings {
  int16_t drum_channel = 0;
  Text drum_file_name;
  Text output_name;
};

void write_vlq(Program& p, int32_t value);
void write_be32(Program& p, int32_t value);
void write_header_chunk(Program& p, uint8_t format, int16_t track_count);
void begin_track(Program& p);
void end_track(Program& p);
void copy_next_event(Program& p, uint8_t stream, uint8_t channel_selection);
void write_channel_message(Program& p, uint8_t status, uint8_t data1);
void write_channel_message(Program& p, uint8_t status, uint8_t data1, uint8_t data2);
// The per-track reset that goes with begin_track.
void reset_track_output(Program& p);
