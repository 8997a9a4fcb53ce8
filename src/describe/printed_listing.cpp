#include "describe/printed_listing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "analysis/track_scan.h"
#include "describe/listing_line.h"
#include "describe/meter.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"
#include "smf/timing.h"

namespace {

void write_line(ListingOutput& out, const Text& text) {
  out.write(text.view());
  out.line_end();
}

}  // namespace

// Every line is shorter than the least room an output lends, so each room takes at least one.
void ListingOutput::plain_lines(std::string_view lines) {
  while (!lines.empty()) {
    const LineRoom room = plain_lines_room();
    size_t taken = std::min(lines.size(), static_cast<size_t>(room.limit - room.at));
    if (taken < lines.size()) taken = lines.substr(0, taken).rfind('\n') + 1;
    std::memcpy(room.at, lines.data(), taken);
    plain_lines_written(room.at + taken);
    lines.remove_prefix(taken);
  }
}

// An SMPTE division's words take the room of the line's others, so that the
// line still fits the screen's window.
Text listing_header(const Text& file_name, const SmfHeader& header) {
  const bool smpte = is_smpte_division(header.division);
  Text t(" ");
  t.add(file_name).add(smpte ? "   Type: " : "   Standard Midi File Type: ").add_number(header.format).add("    ");
  t.add_number(header.track_count).add(smpte ? " Tracks    " : " Tracks    Resolution: ");
  t.add(division_text(header.division));
  return t;
}

void begin_listed_track(ScanRecords& r, ListingOutput& out, int32_t t) {
  TrackSummary& slot = r.summary.slots[t];
  slot.chunk_start = r.walk.next_chunk_position;
  stream_seek(r.input, slot.chunk_start);
  begin_track_events(r.event);
  r.walk.chunk_length = read_chunk_header(r.input);
  r.meter.current_tick = 0;
  r.meter.change_measure = 1;
  r.meter.change_tick = 0;
  forget_loaded_meter(r.meter);
  if (t == 1) reset_meter_table(r.meter_table);
  out.line_end();
  write_line(out, Text(" Track ").add_number(t));
  out.line_end();
}

namespace {

bool listed_events_go_on(const InputStream& input, const CurrentEvent& event) {
  return event.meta_type != META_END_OF_TRACK && !stream_past_end(input);
}

}  // namespace

bool listed_track_goes_on(const ScanRecords& r) { return listed_events_go_on(r.input, r.event); }

namespace {

// Hands the lines written in lent room on, before anything else goes out.
void hand_back_room(ListingOutput& out, LineRoom& room) {
  if (room.at == nullptr) return;
  out.plain_lines_written(room.at);
  room = {};
}

// A channel message, by far the most common event, is written with its
// position in one piece, in place where the output lends room, which is kept
// from line to line while it lasts; its words are the listing's own, never
// bytes of the file.
void write_channel_line(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  if (room.limit - room.at < static_cast<std::ptrdiff_t>(LINE_WORDS_ROOM)) {
    hand_back_room(out, room);
    room = out.plain_lines_room();
  }
  char own_room[LINE_WORDS_ROOM];
  char* start = room.at != nullptr ? room.at : own_room;
  LineWords line{start};
  line.add(" ");
  add_listed_position(line, ctx.meter, ctx.meter_table, ctx.header.division, ctx.meter.current_tick);
  line.add("  ");
  add_channel_line_words(ctx, ctx.event.first_byte, line);
  if (room.at != nullptr) {
    *line.end = '\n';
    room.at = line.end + 1;
  } else {
    out.write(line.view_from(start));
    out.line_end();
  }
}

// Reads the next event and writes its line, in the room lent when it is a
// channel message; any other line hands the room back first.
[[gnu::always_inline]] inline void write_event_line_in_room(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  MeterState& m = ctx.meter;
  int32_t delta = 0;
  EventKind kind = read_event_and_channel_data(ctx.input, ctx.event, delta);
  m.current_tick = wrapping_add(m.current_tick, delta);
  if (kind == EventKind::Channel) {
    write_channel_line(ctx, out, room);
    return;
  }
  hand_back_room(out, room);
  Text position(" ");
  add_listed_position(position, m, ctx.meter_table, ctx.header.division, m.current_tick);
  position.add("  ");
  out.write(position.view());
  if (kind == EventKind::Orphan) {
    Text note = orphan_note_line_text(ctx, ctx.event.first_byte);
    if (!note.empty()) out.write(note.view());
  } else if (kind == EventKind::Meta) {
    out.write(meta_line_text(ctx).view());
  } else {
    out.write(sysex_line_text(ctx).view());
  }
  out.line_end();
}

// Lists the next event in turn; with a stop counter, asks for a stop when it
// runs out. True when a stop was asked for.
bool list_event_in_turn(DescribeContext& ctx, ListingOutput& out, LineRoom& room, int32_t* events_before_check) {
  write_event_line_in_room(ctx, out, room);
  if (events_before_check == nullptr || --*events_before_check != 0) return false;
  hand_back_room(out, room);
  *events_before_check = STOP_CHECK_EVENTS;
  return out.stop_requested();
}

}  // namespace

bool list_rest_of_track(DescribeContext& ctx, ListingOutput& out, LineRoom& room, int32_t* events_before_check) {
  while (listed_events_go_on(ctx.input, ctx.event)) {
    if (list_event_in_turn(ctx, out, room, events_before_check)) return true;
  }
  return false;
}

void write_event_line(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  write_event_line_in_room(ctx, out, room);
}

void hand_back_lines(ListingOutput& out, LineRoom& room) { hand_back_room(out, room); }

void end_listed_track(ScanRecords& r, ListingOutput& out, int32_t t, bool blank_line_first) {
  r.walk.track_measures = track_measures_now(r.meter);
  if (r.walk.track_measures > r.results.measure_count) r.results.measure_count = r.walk.track_measures;
  if (blank_line_first) out.line_end();
  if (is_smpte_division(r.header.division)) {
    // Frames count no measures: the track's end is told as a time.
    Text end(" Track End: ");
    add_smpte_position(end, r.meter, r.header.division, r.meter.current_tick);
    write_line(out, end);
  } else {
    Text bars(" Track Bars: ");
    bars.add_number(r.walk.track_measures).add(" out of ").add_number(r.results.measure_count);
    write_line(out, bars);
  }
  r.walk.next_chunk_position = chunk_end_of(r.summary.slots[t].chunk_start, r.walk.chunk_length);
}

void write_listing_of_scanned_file(ScanRecords& r, const Text& file_name, ListingOutput& out) {
  write_line(out, listing_header(file_name, r.header));
  r.results.measure_count = 0;
  r.walk.next_chunk_position = r.header.first_chunk_position;
  DescribeContext ctx = describe_context(r);
  int32_t tracks = tracks_to_walk(r.header);
  int32_t events_before_check = STOP_CHECK_EVENTS;
  bool stopped = false;
  for (int32_t t = 1; t <= tracks && !stopped; ++t) {
    begin_listed_track(r, out, t);
    LineRoom room;
    stopped = list_rest_of_track(ctx, out, room, &events_before_check);
    hand_back_room(out, room);
    end_listed_track(r, out, t, true);
  }
  if (r.header.track_count > LAST_TRACK_SLOT && !stopped) write_line(out, Text(TRACKS_BEYOND_SLOTS_TEXT));
  out.form_feed();
}

void write_printed_listing(ScanRecords& r, const Text& file_name, ListingOutput& out) {
  r.results.measure_count = 0;
  r.input.block_size = INPUT_BLOCK_LARGE;
  scan_file(r, nullptr);
  write_listing_of_scanned_file(r, file_name, out);
}
