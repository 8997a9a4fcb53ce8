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
  check_io(stream_open(p.file.input, p.files, name));
  result.header_passed = read_smf_header(p.file.input, p.file.header);
  if (!result.header_passed) {
    check_io(stream_close(p.file.input, p.files));
    return result;
  }
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  p.file.input.block_size = INPUT_BLOCK_LARGE;
  stream_invalidate(p.file.input);
  for (int k = 1; k <= CATEGORY_COUNT; ++k) p.file.filters.allowed[k] = (k % 3) != 0;
  console_window(p.console, 1, 1, 80, 3);

  int tracks = p.file.header.track_count < limits.tracks ? p.file.header.track_count : limits.tracks;
  for (int t = 1; t <= tracks; ++t) {
    ++result.tracks;
    int32_t chunk_start = p.file.walk.next_chunk_position;
    stream_seek(p.file.input, chunk_start);
    p.file.walk.chunk_length = read_chunk_header(p.file.input);
    int32_t chunk_end = wrapping_add(wrapping_add(chunk_start, 8), p.file.walk.chunk_length);
    begin_track_events(p.file.event);
    p.file.track = TrackAccumulators{};
    p.file.meter.current_tick = 0;
    p.file.meter.change_tick = 0;
    p.file.meter.change_measure = 1;
    if (t == 1) reset_meter_table(p.file.meter.table);
    const bool listing = t % 2 == 0;

    for (int32_t n = 0; n < limits.events_per_track; ++n) {
      if (stream_past_end(p.file.input) || stream_position(p.file.input) > chunk_end) break;
      // The screen takes the first lines of track 2 (scrolling it costs more than the describing).
      const Sink sink = t == 2 && n < 16 ? Sink::Screen : Sink::Printer;
      p.file.meter.current_tick = wrapping_add(p.file.meter.current_tick, read_vlq(p.file.input));
      EventKind kind = read_event_start(p.file.input, p.file.event);
      Text position = position_text(p.file.meter, p.file.header.division, p.file.meter.current_tick);
      if (listing) sink_write(p, sink, position);
      ++result.events;
      switch (kind) {
        case EventKind::Orphan:
          if (listing) {
            sink_write(p, sink, orphan_note_line_text(p.file, p.file.event.first_byte));
          } else {
            read_orphan_pair(p.file.input, p.file.event, p.file.event.first_byte);
          }
          break;
        case EventKind::Meta:
          if (listing) {
            sink_write(p, sink, meta_line_text(p.file));
          } else {
            read_meta_event(p.file.input, p.file.event);
            describe_meta_event(p.file, p.file.event.meta_type);
          }
          break;
        case EventKind::Sysex:
          if (listing) {
            sink_write(p, sink, sysex_line_text(p.file));
          } else {
            skip_sysex(p.file.input);
          }
          break;
        case EventKind::Channel:
          if (listing) {
            sink_write(p, sink, channel_line_text(p.file, p.file.event.first_byte));
          } else {
            describe_channel_message(p.file, p.file.event.first_byte);
          }
          break;
      }
      if (listing) sink_line_end(p, sink);
      if (p.file.event.meta_type == META_END_OF_TRACK) break;
    }
    p.file.walk.track_measures = track_measures_now(p.file.meter);
    grid_text(p.file.meter, p.file.meter.current_tick);
    for (int k = 1; k <= CATEGORY_COUNT; ++k)
      if (p.file.results.category_used[k]) write_category_name(p, k);
    p.file.walk.next_chunk_position = chunk_end;
  }
  check_io(stream_close(p.file.input, p.files));
  return result;
}
