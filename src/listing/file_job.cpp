// The file job: summarise a file and list every event on the screen or the
// printer, or hand the file to its conversion.
#include "listing/file_job.h"

#include "analysis/scans.h"
#include "convert/conversions.h"
#include "describe/listing_line.h"
#include "describe/meter.h"
#include "listing/listing_sink.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr int16_t SCREEN_PAUSE_AFTER = 20;
constexpr int16_t LINES_AFTER_NO_PAUSE = 12;

void sink_colour(Program& p, Sink sink, uint8_t colour) {
  if (sink == Sink::Screen) set_colour(p.screen, colour);
}

void sink_line(Program& p, Sink sink, const Text& text) {
  sink_write(p, sink, text);
  sink_line_end(p, sink);
}

Text listing_header(const Program& p) {
  Text t(" ");
  t.add(p.selection.selected_name).add("   Standard Midi File Type: ").add_number(p.header.format).add("    ");
  t.add_number(p.header.track_count).add(" Tracks    Resolution: ").add_number(p.header.division).add(" ppq");
  return t;
}

// After each event line: on the screen a pause once the screen is full, on
// the printer only a look at a key typed meanwhile.
void after_event_line(Program& p, Sink sink) {
  uint8_t& key = p.toolkit.last_key;
  if (sink == Sink::Screen) {
    p.listing.listing_line_count = static_cast<int16_t>(p.listing.listing_line_count + 1);
    if (p.listing.listing_line_count > SCREEN_PAUSE_AFTER && key != KEY_ESC && key != 'N') {
      p.listing.listing_line_count = 0;
      get_key(p.screen);
    }
  } else if (key_waiting(p.console)) {
    get_key(p.screen);
  }
}

void list_event(Program& p, DescribeContext& ctx, Sink sink) {
  MeterState& m = p.meter;
  sink_colour(p, sink, 10);
  m.current_tick = wrapping_add(m.current_tick, read_vlq(p.input));
  EventKind kind = read_event_start(p.input, p.event);
  Text position(" ");
  position.add(position_text(m, p.meter_table, p.header.division, m.current_tick)).add("  ");
  sink_write(p, sink, position);
  switch (kind) {
    case EventKind::Orphan: {
      Text note = orphan_note_line_text(ctx, p.event.first_byte);
      if (!note.empty()) sink_write(p, sink, note);
      break;
    }
    case EventKind::Meta:
      sink_write(p, sink, meta_line_text(ctx));
      break;
    case EventKind::Sysex:
      sink_write(p, sink, sysex_line_text(ctx));
      break;
    case EventKind::Channel:
      sink_write(p, sink, channel_line_text(ctx, p.event.first_byte));
      break;
  }
  sink_line_end(p, sink);
  after_event_line(p, sink);
}

void list_track(Program& p, DescribeContext& ctx, Sink sink, int32_t t) {
  TrackSummary& slot = p.summary.slots[t];
  slot.chunk_start = p.walk.next_chunk_position;
  stream_seek(p.input, slot.chunk_start);
  begin_track_events(p.event);
  p.walk.chunk_length = read_chunk_header(p.input);

  sink_colour(p, sink, 11);
  p.listing.listing_line_count = static_cast<int16_t>(p.listing.listing_line_count + 2);
  p.meter.current_tick = 0;
  p.meter.change_measure = 1;
  p.meter.change_tick = 0;
  if (t == 1) reset_meter_table(p.meter_table);
  sink_line_end(p, sink);
  sink_line(p, sink, Text(" Track ").add_number(t));
  sink_line_end(p, sink);

  // A track is listed to its End of Track, which a broken last track may
  // lack: the end of the file's data ends it as well.
  while (p.toolkit.last_key != KEY_ESC && p.event.meta_type != META_END_OF_TRACK && !stream_past_end(p.input))
    list_event(p, ctx, sink);
  if (p.toolkit.last_key == 'N') {
    p.toolkit.last_key = KEY_BLANK;
    p.listing.listing_line_count = LINES_AFTER_NO_PAUSE;
  }

  p.walk.track_measures = track_measures_now(p.meter);
  if (p.walk.track_measures > p.results.measure_count) p.results.measure_count = p.walk.track_measures;
  if (sink == Sink::Printer) sink_line_end(p, sink);
  Text bars(" Track Bars: ");
  bars.add_number(p.walk.track_measures).add(" out of ").add_number(p.results.measure_count);
  sink_line(p, sink, bars);
  p.walk.next_chunk_position = wrapping_add(wrapping_add(slot.chunk_start, p.walk.chunk_length), 8);
}

// The one walk of every track for both destinations.
void list_tracks(Program& p, Sink sink) {
  int32_t tracks = tracks_to_walk(p.header);
  DescribeContext ctx = describe_context(p);
  for (int32_t t = 1; t <= tracks && p.toolkit.last_key != KEY_ESC; ++t) list_track(p, ctx, sink, t);
  if (p.header.track_count > LAST_TRACK_SLOT && p.toolkit.last_key != KEY_ESC)
    sink_line(p, sink, Text(TRACKS_BEYOND_SLOTS_TEXT));
}

void ask_listing_to_printer(Program& p) {
  write_line(p.screen);
  write(p.screen, " Send Listing to Printer? ");
  ask_yes_no_default(p.screen, 'N');
  write_line(p.screen);
  p.listing.printer_flag = p.toolkit.last_key == 'Y';
}

}  // namespace

void run_file_job(Program& p) {
  p.results.measure_count = 0;
  if (p.shell.menu_state == 3) {
    if (p.header.format == 1) {
      convert_to_type0(p);
    } else if (p.header.format == 0) {
      convert_to_type1(p);
    }
    p.listing.listing_line_count = 0;
    return;
  }

  p.input.block_size = INPUT_BLOCK_LARGE;
  if (p.header.format == 0) {
    scan_type0(p);
  } else {
    scan_type1(p);
    show_track_table(p, p.header.format + 1);
  }
  show_status(p.screen, "List Standard Midi File Sequences");
  p.walk.next_chunk_position = p.header.first_chunk_position;

  ask_listing_to_printer(p);
  if (p.toolkit.last_key == KEY_ESC) {
    p.listing.listing_line_count = 0;
    p.toolkit.last_key = KEY_BLANK;
    return;
  }
  p.toolkit.last_key = KEY_BLANK;
  if (p.listing.printer_flag) {
    list_to_printer(p);
    p.listing.listing_line_count = 0;
    return;
  }
  list_to_screen(p);
}

void list_to_screen(Program& p) {
  write_line(p.screen);
  write_line(p.screen, listing_header(p));
  p.listing.listing_line_count = 4;
  list_tracks(p, Sink::Screen);
  p.toolkit.last_key = KEY_BLANK;
}

void list_to_printer(Program& p) {
  if (!p.printer.is_open()) check_io(p.printer.open(), "opening the printer");
  sink_line(p, Sink::Printer, listing_header(p));
  p.listing.listing_line_count = 3;
  p.results.measure_count = 0;
  p.walk.next_chunk_position = p.header.first_chunk_position;
  list_tracks(p, Sink::Printer);
  sink_form_feed(p, Sink::Printer);
  // A spooler or a file being watched gets each listing when it is complete.
  check_io(p.printer.flush(), "writing to the printer");
  p.toolkit.last_key = KEY_BLANK;
}
