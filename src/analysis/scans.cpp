// The Type 0 and Type 1 scans: one pass over the tracks that fills the
// summary slots through the same descriptions the listing uses.
#include "analysis/scans.h"

#include "describe/channel_text.h"
#include "describe/listing_line.h"
#include "describe/meter.h"
#include "describe/meta_text.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr uint16_t SCAN_BLOCK_MINIMUM = 8000;

// The used categories are named in this order on both summaries.
constexpr int CATEGORY_ORDER[CATEGORY_COUNT] = {1, 2, 3, 9, 6, 16, 5, 4, 10, 11, 12, 13, 14, 15, 8, 7};

// A scan reads with a large block; a smaller one found at entry is put back at the end.
uint16_t enlarge_block(Program& p) {
  uint16_t saved = p.input.block_size;
  if (saved < SCAN_BLOCK_MINIMUM) {
    p.input.block_size = INPUT_BLOCK_LARGE;
    stream_invalidate(p.input);
  }
  return saved;
}

void restore_block(Program& p, uint16_t saved) {
  if (saved < SCAN_BLOCK_MINIMUM) {
    p.input.block_size = saved;
    stream_invalidate(p.input);
  }
}

void reset_track_accumulators(Program& p) {
  TrackAccumulators& a = p.track;
  a.note_counter = 0;
  a.event_counter = 0;
  a.first_program = NO_PROGRAM;
  a.name_texts.clear();
  a.other_texts.clear();
  a.roland_fit = true;
  a.yamaha_fit = true;
}

void start_track_clock(Program& p) {
  p.meter.current_tick = 0;
  p.meter.change_tick = 0;
  p.meter.change_measure = 1;
}

// Reads one event: delta time, position (which keeps the meter in step with
// the meter table), status and body. Sequence numbers and texts are echoed
// as they pass. Returns the status rule's verdict for the caller's counts.
EventKind scan_event(Program& p, DescribeContext& ctx) {
  MeterState& m = p.meter;
  m.current_tick = wrapping_add(m.current_tick, read_vlq(p.input));
  load_meter_for_tick(m, p.meter_table, p.header.division, m.current_tick);
  EventKind kind = read_event_start(p.input, p.event);
  switch (kind) {
    case EventKind::Orphan:
      read_orphan_pair(p.input, p.event, p.event.first_byte);
      break;
    case EventKind::Meta: {
      read_meta_event(p.input, p.event);
      Text description = describe_meta_event(ctx, p.event.meta_type);
      if (p.event.meta_type <= 7) ctx.effects.echo_scanned_meta_line(description);
      break;
    }
    case EventKind::Sysex:
      skip_sysex(p.input);
      break;
    case EventKind::Channel:
      account_channel_message(ctx, p.event.first_byte);
      break;
  }
  return kind;
}

// A track ends at its End of Track, at the first event that ends beyond its
// chunk, or when the file's data runs out, whatever filler bytes follow.
bool track_goes_on(const Program& p, int32_t chunk_end) {
  return p.event.meta_type != META_END_OF_TRACK && stream_position(p.input) <= chunk_end && !stream_past_end(p.input);
}

// Whether the event just read ends inside its chunk and the file, as an event
// the conversions copy must; filler bytes past the end are no event.
bool event_ends_inside(const Program& p, int32_t chunk_end) {
  const int64_t at = stream_position(p.input);
  return at >= 0 && at <= chunk_end && at <= p.input.file_size;
}

void note_track_measures(Program& p) {
  p.walk.track_measures = track_measures_now(p.meter);
  if (p.walk.track_measures > p.results.measure_count) p.results.measure_count = p.walk.track_measures;
}

int32_t chunk_end_of(int32_t chunk_start, int32_t chunk_length) {
  return wrapping_add(wrapping_add(chunk_start, chunk_length), 8);
}

void write_tempo_line(Program& p) {
  if (p.results.first_tempo == 0) p.results.first_tempo = 120;
  write(p.screen, " Tempo: ");
  write_number(p.screen, p.results.first_tempo);
  write(p.screen, "    Measures: ");
  write_number(p.screen, p.results.measure_count);
  write(p.screen, "    ");
  write_line(p.screen);
  write_line(p.screen);
}

}  // namespace

void write_category_name(Program& p, int category) {
  if (category_allowed(p.filters, category)) {
    console_brighten(p.console);
  } else {
    console_dim(p.console);
  }
  console_write(p.console, category_summary_name(category));
}

namespace {

void write_controllers_line(Program& p) {
  set_colour(p.screen, 11);
  write(p.screen, " Controllers: ");
  set_colour(p.screen, 10);
  for (int category : CATEGORY_ORDER)
    if (p.results.category_used[category]) write_category_name(p, category);
  set_colour(p.screen, 10);
  write_line(p.screen);
}

void write_header_values(Program& p) {
  write(p.screen, "   Standard Midi File Type: ");
  write_number(p.screen, p.header.format);
  write(p.screen, "    ");
  write_number(p.screen, p.header.track_count);
  write(p.screen, " Tracks    Resolution: ");
  write_number(p.screen, p.header.division);
  write(p.screen, " ppq");
}

void write_channel_entry(Program& p, int slot_index, bool left_half) {
  const TrackSummary& slot = p.summary.slots[slot_index];
  if (slot.channel == NO_CHANNEL) {
    console_dim(p.console);
    write(p.screen, left_half ? " Chan xx    --" : "Chan xx    --");
  } else {
    console_brighten(p.console);
    write(p.screen, left_half ? " Chan " : "Chan ");
    write_number(p.screen, slot.channel + 1, 2);
    if (slot.program == NO_PROGRAM) {
      write(p.screen, "    --");
    } else {
      write_number(p.screen, slot.program, 6);
    }
  }
  write_number(p.screen, slot.notes, 8);
  write_number(p.screen, slot.events, 8);
}

void show_channel_summary(Program& p) {
  clear_window(p.screen);
  set_colour(p.screen, 11);
  go_to(p.screen, 2, 2);
  write(p.screen, p.selection.selected_name);
  set_colour(p.screen, 10);
  write_header_values(p);
  write_line(p.screen);
  p.listing.listing_line_count = 4;
  // Right below the track count it qualifies, on a row the conversion's prompts leave standing.
  if (p.header.track_count > 1) write(p.screen, TYPE0_TRACKS_BEYOND_FIRST_TEXT);
  write_line(p.screen);

  set_colour(p.screen, 11);
  write(p.screen, " Channel  Prog   Notes   Events");
  goto_column(p.screen, 40);
  write(p.screen, "Channel  Prog   Notes   Events");
  write_line(p.screen);
  set_colour(p.screen, 10);
  write_line(p.screen);
  for (int k = 0; k < 8; ++k) {
    write_channel_entry(p, k, true);
    goto_column(p.screen, 40);
    write_channel_entry(p, k + 8, false);
    write_line(p.screen);
  }

  set_colour(p.screen, 10);
  write_line(p.screen);
  set_colour(p.screen, 11);
  write_tempo_line(p);
  write_controllers_line(p);
}

// Tracks beyond the last summary slot are neither scanned nor listed.
void note_tracks_beyond_slots(Program& p) {
  if (p.header.track_count > LAST_TRACK_SLOT) write_line(p.screen, TRACKS_BEYOND_SLOTS_TEXT);
}

// What both scans do first: the waiting lines, the large block, and the
// file-wide results cleared. Returns the block size to put back at the end.
uint16_t begin_scan(Program& p, const char* heading) {
  write_line(p.screen);
  write_line(p.screen, heading);
  show_status(p.screen, "Please wait - reading midi file . . . ");
  uint16_t saved_block = enlarge_block(p);
  for (bool& used : p.results.category_used) used = false;
  p.results.measure_count = 0;
  p.walk.next_chunk_position = p.header.first_chunk_position;
  return saved_block;
}

}  // namespace

int32_t tracks_to_walk(const Program& p) {
  return p.header.track_count < LAST_TRACK_SLOT ? p.header.track_count : LAST_TRACK_SLOT;
}

void scan_type0(Program& p) {
  uint16_t saved_block = begin_scan(p, " Please wait - reading midi file . . . ");
  for (int s = 0; s <= 17; ++s) {
    TrackSummary& slot = p.summary.slots[s];
    slot.notes = 0;
    slot.events = 0;
    slot.program = NO_PROGRAM;
    slot.channel = NO_CHANNEL;
    slot.chunk_start = p.header.first_chunk_position;
    slot.data_start = wrapping_add(p.header.first_chunk_position, 8);
  }
  reset_track_accumulators(p);
  start_track_clock(p);
  reset_meter_table(p.meter_table);
  DescribeContext ctx = describe_context(p);
  p.toolkit.last_key = KEY_BLANK;

  set_colour(p.screen, 11);
  write_line(p.screen, " Track # 1");
  set_colour(p.screen, 10);

  stream_seek(p.input, p.walk.next_chunk_position);
  p.walk.chunk_length = read_chunk_header(p.input);
  begin_track_events(p.event);
  int32_t chunk_end = chunk_end_of(p.header.first_chunk_position, p.walk.chunk_length);

  uint8_t current_channel = 0;
  while (!stream_past_end(p.input)) {
    EventKind kind = scan_event(p, ctx);
    uint8_t status = p.event.status;
    if (is_channel_status(status)) current_channel = status & 0x0F;
    TrackSummary& slot = p.summary.slots[current_channel];
    if (kind == EventKind::Channel) {
      if (status >= 0x90 && status <= 0x9F) slot.notes = wrapping_add(slot.notes, 1);
      if (status >= 0xA0 && status <= 0xEF) slot.events = wrapping_add(slot.events, 1);
    }
    if (slot.channel == NO_CHANNEL && is_channel_status(status)) slot.channel = status & 0x0F;
    if (!track_goes_on(p, chunk_end)) break;
  }

  note_track_measures(p);
  p.walk.next_chunk_position = chunk_end_of(p.header.first_chunk_position, p.walk.chunk_length);
  show_channel_summary(p);
  restore_block(p, saved_block);
}

void scan_type1(Program& p) {
  uint16_t saved_block = begin_scan(p, " Please wait - reading tracks . . . ");
  p.toolkit.last_key = KEY_BLANK;

  DescribeContext ctx = describe_context(p);
  int32_t tracks = tracks_to_walk(p);
  for (int32_t t = 1; t <= tracks; ++t) {
    TrackSummary& slot = p.summary.slots[t];
    reset_track_accumulators(p);
    set_colour(p.screen, 11);
    write(p.screen, " Track # ");
    write_number(p.screen, t);
    write_line(p.screen);
    set_colour(p.screen, 10);

    slot.chunk_start = p.walk.next_chunk_position;
    stream_seek(p.input, slot.chunk_start);
    slot.channel = NO_CHANNEL;
    slot.holds_song_events = false;
    p.walk.chunk_length = read_chunk_header(p.input);
    begin_track_events(p.event);
    slot.data_start = wrapping_add(slot.chunk_start, 8);
    start_track_clock(p);
    if (t == 1) reset_meter_table(p.meter_table);
    // Every track is bounded by its own chunk, even after an earlier one ran past its end.
    int32_t chunk_end = chunk_end_of(slot.chunk_start, p.walk.chunk_length);

    while (!stream_past_end(p.input)) {
      EventKind kind = scan_event(p, ctx);
      if ((kind == EventKind::Sysex || (kind == EventKind::Meta && is_song_meta_event(p.event.meta_type))) &&
          event_ends_inside(p, chunk_end))
        slot.holds_song_events = true;
      if (slot.channel == NO_CHANNEL && is_channel_status(p.event.status)) slot.channel = p.event.status & 0x0F;
      if (!track_goes_on(p, chunk_end)) break;
    }

    note_track_measures(p);
    p.walk.next_chunk_position = chunk_end;
    slot.notes = p.track.note_counter;
    slot.events = p.track.event_counter;
    if (p.track.note_counter >= MIN_TRACK_NOTES) {
      write(p.screen, " NoteCount: ");
      write_number(p.screen, p.track.note_counter);
      if (p.track.roland_fit) write(p.screen, " ** Roland **");
      if (p.track.yamaha_fit) write(p.screen, " ** Yamaha **");
      write_line(p.screen);
    }
    slot.description = p.track.name_texts.empty() ? p.track.other_texts : p.track.name_texts;
    slot.description.cut(DESCRIPTION_LIMIT);
    slot.program = p.track.first_program;
    if (slot.channel == NO_CHANNEL) slot.channel = 0;
  }
  note_tracks_beyond_slots(p);

  write_line(p.screen);
  set_colour(p.screen, 11);
  write_tempo_line(p);
  write_controllers_line(p);
  restore_block(p, saved_block);
}
