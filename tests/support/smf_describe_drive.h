// Walks every track chunk of one file with the readers and describes every
// event, the way the scans and the listing do: the replay of the reader's fuzz
// corpus runs it after the readers' own walk, and the describing benchmark
// takes its printer.
#pragma once

#include <cstdint>
#include <string_view>

#include "describe/channel_text.h"
#include "describe/listing_line.h"
#include "describe/meta_text.h"
#include "describe/meter.h"
#include "describe/summary.h"
#include "listing/listing_sink.h"
#include "platform/printer.h"
#include "program/program.h"
#include "screens/scans.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"
#include "support/smf_reader_drive.h"

// A printer that drops what it is given.
class DropPrinter : public PrinterDevice {
 public:
  bool is_open() const override { return true; }
  int open() override { return 0; }
  int write(std::string_view bytes) override {
    written += bytes.size();
    return 0;
  }
  int flush() override { return 0; }
  int close() override { return 0; }
  size_t written = 0;
};

// Opens name in p's file services and walks it. Odd tracks are read the way a
// scan reads them, even tracks as the listing writes them (to the printer, the
// start of track 2 to the screen); every loop is bounded by the chunk, the
// file and the limits.
inline DriveResult drive_smf_file(Program& p, std::string_view name, DriveLimits limits = {}) {
  DriveResult result;
  DescribeContext ctx = describe_context(p);
  check_io(stream_open(p.input, p.files, name));
  result.header_passed = read_smf_header(p.input, p.header);
  if (!result.header_passed) {
    check_io(stream_close(p.input, p.files));
    return result;
  }
  set_file_defaults(p.summary, p.walk, p.meter, p.results, p.header);
  p.input.block_size = INPUT_BLOCK_LARGE;
  stream_invalidate(p.input);
  for (int k = 1; k <= CATEGORY_COUNT; ++k) p.filters.allowed[k] = (k % 3) != 0;
  console_window(p.console, 1, 1, 80, 3);

  int tracks = p.header.track_count < limits.tracks ? p.header.track_count : limits.tracks;
  for (int t = 1; t <= tracks; ++t) {
    ++result.tracks;
    int32_t chunk_start = p.walk.next_chunk_position;
    stream_seek(p.input, chunk_start);
    p.walk.chunk_length = read_chunk_header(p.input);
    int32_t chunk_end = wrapping_add(wrapping_add(chunk_start, 8), p.walk.chunk_length);
    begin_track_events(p.event);
    p.track = TrackAccumulators{};
    p.meter.current_tick = 0;
    p.meter.change_tick = 0;
    p.meter.change_measure = 1;
    if (t == 1) reset_meter_table(p.meter_table);
    const bool listing = t % 2 == 0;

    for (int32_t n = 0; n < limits.events_per_track; ++n) {
      if (stream_past_end(p.input) || stream_position(p.input) > chunk_end) break;
      // The screen takes the first lines of track 2 (scrolling it costs more than the describing).
      const Sink sink = t == 2 && n < 16 ? Sink::Screen : Sink::Printer;
      p.meter.current_tick = wrapping_add(p.meter.current_tick, read_vlq(p.input));
      EventKind kind = read_event_start(p.input, p.event);
      Text position = position_text(p.meter, p.meter_table, p.header.division, p.meter.current_tick);
      if (listing) sink_write(p, sink, position);
      ++result.events;
      switch (kind) {
        case EventKind::Orphan:
          if (listing) {
            sink_write(p, sink, orphan_note_line_text(ctx, p.event.first_byte));
          } else {
            read_orphan_pair(p.input, p.event, p.event.first_byte);
          }
          break;
        case EventKind::Meta:
          if (listing) {
            sink_write(p, sink, meta_line_text(ctx));
          } else {
            read_meta_event(p.input, p.event);
            describe_meta_event(ctx, p.event.meta_type);
          }
          break;
        case EventKind::Sysex:
          if (listing) {
            sink_write(p, sink, sysex_line_text(ctx));
          } else {
            skip_sysex(p.input);
          }
          break;
        case EventKind::Channel:
          if (listing) {
            sink_write(p, sink, channel_line_text(ctx, p.event.first_byte));
          } else {
            describe_channel_message(ctx, p.event.first_byte);
          }
          break;
      }
      if (listing) sink_line_end(p, sink);
      if (p.event.meta_type == META_END_OF_TRACK) break;
    }
    p.walk.track_measures = track_measures_now(p.meter);
    grid_text(p.meter, p.meter.current_tick);
    for (int k = 1; k <= CATEGORY_COUNT; ++k)
      if (p.results.category_used[k]) write_category_name(p, k);
    p.walk.next_chunk_position = chunk_end;
  }
  check_io(stream_close(p.input, p.files));
  return result;
}
