/*
 * Holds the steps that surround and serve a scan's event loop: block size, per-track resets, meta
 * events, end tests and measure totals. The value enlarge_block returns must reach restore_block
 * unchanged, as both compare it with the same minimum.
 */
#include "analysis/track_scan.h"

#include "describe/channel_text.h"
#include "describe/meta_text.h"
#include "describe/meter.h"

namespace {

constexpr uint16_t SCAN_BLOCK_MINIMUM = 8000;

}  // namespace

int32_t tracks_to_walk(const SmfHeader& header) {
  return header.track_count < LAST_TRACK_SLOT ? header.track_count : LAST_TRACK_SLOT;
}

uint16_t enlarge_block(InputStream& input) {
  uint16_t saved = input.block_size;
  if (saved < SCAN_BLOCK_MINIMUM) {
    input.block_size = INPUT_BLOCK_LARGE;
    stream_invalidate(input);
  }
  return saved;
}

void restore_block(InputStream& input, uint16_t saved) {
  // A saved size of 8000 or more means enlarge_block changed nothing, so there is nothing to put
  // back.
  if (saved < SCAN_BLOCK_MINIMUM) {
    input.block_size = saved;
    stream_invalidate(input);
  }
}

void reset_track_accumulators(TrackAccumulators& track) {
  track.note_counter = 0;
  track.event_counter = 0;
  track.first_program = NO_PROGRAM;
  track.name_texts.clear();
  track.other_texts.clear();
  track.roland_fit = true;
  track.yamaha_fit = true;
}

void start_track_clock(Meter& meter) {
  meter.current_tick = 0;
  meter.change_tick = 0;
  meter.change_measure = 1;
}

void scan_meta_event(SmfRecords& file) {
  load_meter_for_tick(file.meter, file.header.division, file.meter.current_tick);
  read_meta_event(file.input, file.event);
  Text description = describe_meta_event(file, file.event.meta_type);
  if (file.event.meta_type <= 7) file.effects.echo_scanned_meta_line(description);
}

bool track_goes_on(const InputStream& input, const CurrentEvent& event, int32_t chunk_end) {
  // Ending exactly at chunk_end still lets the track go on; one byte further stops it.
  return event.meta_type != META_END_OF_TRACK && stream_position(input) <= chunk_end && !stream_past_end(input);
}

bool event_ends_inside(const InputStream& input, int32_t chunk_end) {
  const int64_t at = stream_position(input);
  // The file size is tested as well, since a chunk's stated length can reach past the file's end.
  return at >= 0 && at <= chunk_end && at <= input.file_size;
}

void catch_up_meter(SmfRecords& file) {
  load_meter_for_tick(file.meter, file.header.division, file.meter.current_tick);
}

void note_track_measures(TrackWalk& walk, FileResults& results, const Meter& meter) {
  walk.track_measures = track_measures_now(meter);
  // Keeps the longest track's count: tracks of 10, 24 and 8 measures leave 24, if it started at 0.
  if (walk.track_measures > results.measure_count) results.measure_count = walk.track_measures;
}

int32_t chunk_end_of(int32_t chunk_start, int32_t chunk_length) {
  // The 8 bytes are the chunk's type and length fields, which its length leaves out: start 14 and
  // length 1000 end at 1022.
  return wrapping_add(wrapping_add(chunk_start, chunk_length), 8);
}
