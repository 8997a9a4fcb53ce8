// The Standard MIDI File as the program writes it: chunks, quantities and the
// copying of events with channel selection, filters, drum map and running status.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "convert/conversion_report.h"
#include "convert/output_stream.h"
#include "describe/smf_records.h"
#include "describe/summary.h"
#include "platform/file_services.h"
#include "setup/drum_map.h"

constexpr uint8_t CHANNEL_FILTER_META = 16;
constexpr uint8_t CHANNEL_FILTER_ALL = 255;
// Meta and system exclusive events only, of a stream merged with others: one
// event a call, as with CHANNEL_FILTER_ALL.
constexpr uint8_t CHANNEL_FILTER_MERGED_META = 17;

// One source stream of a conversion, read in turns with the others.
struct SourceCursor {
  int32_t position = 0;  // of the stream's next byte
  int32_t next_event_time = 0;
  uint8_t running_status = 0;
  // The last channel status: a data byte right after a meta or system
  // exclusive event continues it, as the reader's status rule says.
  uint8_t channel_status = 0;
  // Where the stream's data ends: its chunk's declared end or the end of the
  // file, whichever comes first. No stream is read past it.
  int32_t end = 0;
  // Read to its end, or not to be read. A flag of its own, as every tick value is one a file can reach.
  bool finished = true;
};

struct WriterState {
  int32_t current_time = 0;
  int32_t last_written_time = 0;
  uint8_t output_status = 0;
  uint8_t current_stream = 0;
  int16_t drum_stream = 17;  // the source stream whose notes go through the drum map
  SourceCursor cursors[SUMMARY_SLOTS];
  int32_t length_field_position = 0;
  int32_t end_time = 0;            // the tick of every output End of Track: where the source ends
  int32_t ends_of_track_read = 0;  // of the source's streams, to tell those that had none
  ConversionReport report;
  // What a conversion writes through, set at its start: the file services of
  // its output and the drum map of the drum stream.
  FileServices* files = nullptr;
  const DrumMap* drum_map = nullptr;
};

// Names shared by both conversions and the drum map setup.
struct ConversionSettings {
  int16_t drum_channel = 0;  // of a Type 0 source, 0 to 15
  int16_t drum_track = 0;    // of a Type 1 source, from 1
  Text drum_file_name;
  Text output_name;
};

// The tracks of a Type 1 file written at once from the one stream of a Type 0
// source: track 0 takes the meta and system exclusive events, each other one
// the channel messages of one channel. Each track has an output of its own
// and keeps the writer's per-track state (times, running status, length
// field) with it.
constexpr int SPLIT_TRACK_LIMIT = 17;
constexpr int8_t NO_SPLIT_TRACK = -1;
struct SplitTracks {
  OutputStream* outputs[SPLIT_TRACK_LIMIT] = {};
  int count = 0;
  int8_t track_of_channel[16] = {};  // NO_SPLIT_TRACK when no track takes the channel
};

// At most 0x0FFFFFFF: a larger value, taken as unsigned, is cut to that.
void write_vlq(WriterState& w, OutputStream& out, int32_t value);
void write_be32(WriterState& w, OutputStream& out, int32_t value);
void write_header_chunk(WriterState& w, OutputStream& out, uint8_t format, int16_t track_count, uint16_t division);
void begin_track(WriterState& w, OutputStream& out);
void end_track(WriterState& w, OutputStream& out);
// Copies or skips the next event of the stream at current_time and moves its
// cursor on. With any selection but the two of a merge the stream is copied on
// its own, and events that are neither written nor change the writer are
// passed over in the same call, current_time following them.
void copy_next_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t stream, uint8_t channel_selection);
// Merges the primed streams 1 to streams by time, each with its selection (one
// of the merge's): at equal times the lowest stream first, with all its events
// of that time, so one tick's events of a track stay together.
void merge_streams(SmfRecords& r, WriterState& w, OutputStream& out, const uint8_t* selection, int32_t streams);
void write_channel_message(WriterState& w, OutputStream& out, uint8_t status, uint8_t data1);
void write_channel_message(WriterState& w, OutputStream& out, uint8_t status, uint8_t data1, uint8_t data2);
// Clears the report and what it is made from, at the start of a conversion.
void reset_conversion_report(WriterState& writer);
// The per-track reset that goes with begin_track.
void reset_track_output(SmfRecords& r, WriterState& w);
// Begins every track, copies the primed stream into them to its end, as the
// one pass per track did, and ends every track where the stream ends.
void split_stream(SmfRecords& r, WriterState& w, SplitTracks& split, uint8_t stream);
// Sets the end of a source stream from the track chunk that starts at chunk_start.
void set_stream_end(SmfRecords& r, WriterState& w, uint8_t stream, int32_t chunk_start);
// Reads a stream's first delta time at its cursor's position: its first event's time.
void prime_stream(SmfRecords& r, WriterState& w, uint8_t stream);
