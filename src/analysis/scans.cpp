// The Type 0 and Type 1 scans on the screen: the waiting lines, the track
// headings and counts, and the channel summary; the reading is the track scan's.
#include "analysis/scans.h"

#include "analysis/track_scan.h"
#include "describe/channel_text.h"
#include "describe/meter.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

// The used categories are named in this order on both summaries.
constexpr int CATEGORY_ORDER[CATEGORY_COUNT] = {1, 2, 3, 9, 6, 16, 5, 4, 10, 11, 12, 13, 14, 15, 8, 7};

// A first tempo of 0 means the scan met none. The standard 120 is stored back into the results and
// not just shown, so later readers of the results get it too. The second line end leaves a blank
// row.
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

// A category that the filters shut out is still named, but dimmed. The brightness stays as it was
// last set, so the caller has to set its colour again afterwards.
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
  // Going through the fixed order, not the numbers, keeps the names in the same sequence for every
  // file; categories the scan did not meet are passed over.
  for (int category : CATEGORY_ORDER)
    if (p.results.category_used[category]) write_category_name(p, category);
  set_colour(p.screen, 10);
  write_line(p.screen);
}

// Leaves the cursor on the row, so the caller ends the line.
void write_header_values(Program& p) {
  write(p.screen, "   Standard Midi File Type: ");
  write_number(p.screen, p.header.format);
  write(p.screen, "    ");
  write_number(p.screen, p.header.track_count);
  write(p.screen, " Tracks    Resolution: ");
  write_number(p.screen, p.header.division);
  write(p.screen, " ppq");
}

// Both branches fill the same width, so the counts line up: the two digits of the channel match
// "xx", and the program's six columns match "    --". Channels are stored from 0 and shown from 1,
// so slot 9 reads "Chan 10". The left half has one more leading blank.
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
  // The listing's line count is set to the rows this heading takes up, not carried over from an
  // earlier screen.
  p.listing.listing_line_count = 4;
  // Right below the track count it qualifies, on a row the conversion's prompts leave standing.
  if (p.header.track_count > 1) write(p.screen, TYPE0_TRACKS_BEYOND_FIRST_TEXT);
  // Ends the row whether or not the note was written, so the table below starts on the same row
  // for every file.
  write_line(p.screen);

  set_colour(p.screen, 11);
  write(p.screen, " Channel  Prog   Notes   Events");
  goto_column(p.screen, 40);
  write(p.screen, "Channel  Prog   Notes   Events");
  write_line(p.screen);
  set_colour(p.screen, 10);
  write_line(p.screen);
  // Eight rows hold sixteen channels: the first shows channels 1 and 9, the last 8 and 16.
  for (int k = 0; k < 8; ++k) {
    write_channel_entry(p, k, true);
    goto_column(p.screen, 40);
    write_channel_entry(p, k + 8, false);
    write_line(p.screen);
  }

  // The entries changed the console's brightness, so the colour is set anew before the closing
  // lines.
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
  // The size in force before is kept for the caller, which must hand it to restore_block when its
  // scan is done.
  uint16_t saved_block = enlarge_block(p.input);
  for (bool& used : p.results.category_used) used = false;
  p.results.measure_count = 0;
  p.walk.next_chunk_position = p.header.first_chunk_position;
  return saved_block;
}

}  // namespace

void scan_type0(Program& p) {
  uint16_t saved_block = begin_scan(p, " Please wait - reading midi file . . . ");
  // The channels use slots 0 to 15; the two after them are cleared as well, so nothing from an
  // earlier file stays there. All slots point to the same chunk, because every channel lies in the
  // one track: with the chunk at 14, the events start at 22.
  for (int s = 0; s <= 17; ++s) {
    TrackSummary& slot = p.summary.slots[s];
    slot.notes = 0;
    slot.events = 0;
    slot.program = NO_PROGRAM;
    slot.channel = NO_CHANNEL;
    slot.chunk_start = p.header.first_chunk_position;
    slot.data_start = wrapping_add(p.header.first_chunk_position, 8);
  }
  reset_track_accumulators(p.track);
  start_track_clock(p.meter);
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

  // Keeps the channel of the last channel message, so a meta or system exclusive event finds a
  // valid slot. Before the first message that is slot 0, which such an event leaves uncounted and
  // unmarked.
  uint8_t current_channel = 0;
  while (!stream_past_end(p.input)) {
    EventKind kind = scan_event(ctx);
    uint8_t status = p.event.status;
    if (is_channel_status(status)) current_channel = status & 0x0F;
    TrackSummary& slot = p.summary.slots[current_channel];
    // Note Ons count as notes, and messages from Key Pressure to Pitch Wheel as events. A Note
    // Off, 0x80 to 0x8F, adds to neither, but still marks its channel as used below.
    if (kind == EventKind::Channel) {
      if (status >= 0x90 && status <= 0x9F) slot.notes = wrapping_add(slot.notes, 1);
      if (status >= 0xA0 && status <= 0xEF) slot.events = wrapping_add(slot.events, 1);
    }
    if (slot.channel == NO_CHANNEL && is_channel_status(status)) slot.channel = status & 0x0F;
    if (!track_goes_on(p.input, p.event, chunk_end)) break;
  }

  // Has to come before the summary, which shows the measure count.
  note_track_measures(p.walk, p.results, p.meter);
  p.walk.next_chunk_position = chunk_end_of(p.header.first_chunk_position, p.walk.chunk_length);
  show_channel_summary(p);
  restore_block(p.input, saved_block);
}

void scan_type1(Program& p) {
  uint16_t saved_block = begin_scan(p, " Please wait - reading tracks . . . ");
  p.toolkit.last_key = KEY_BLANK;

  DescribeContext ctx = describe_context(p);
  // Held to the summary's slots, so the index t stays inside the table even when the header
  // announces more tracks.
  int32_t tracks = tracks_to_walk(p.header);
  for (int32_t t = 1; t <= tracks; ++t) {
    TrackSummary& slot = p.summary.slots[t];
    // The accumulators serve one track at a time. What they gather is copied into the slot after
    // the loop, before the next track clears them.
    reset_track_accumulators(p.track);
    set_colour(p.screen, 11);
    write(p.screen, " Track # ");
    write_number(p.screen, t);
    write_line(p.screen);
    set_colour(p.screen, 10);

    slot.chunk_start = p.walk.next_chunk_position;
    stream_seek(p.input, slot.chunk_start);
    // Marks the channel as not yet found, so that the first channel message sets it and later ones
    // on other channels leave it.
    slot.channel = NO_CHANNEL;
    slot.holds_song_events = false;
    p.walk.chunk_length = read_chunk_header(p.input);
    begin_track_events(p.event);
    slot.data_start = wrapping_add(slot.chunk_start, 8);
    start_track_clock(p.meter);
    // Later tracks keep the table, as their measures are counted with the meter changes of the
    // tracks before them.
    if (t == 1) reset_meter_table(p.meter_table);
    // Every track is bounded by its own chunk, even after an earlier one ran past its end.
    int32_t chunk_end = chunk_end_of(slot.chunk_start, p.walk.chunk_length);

    while (!stream_past_end(p.input)) {
      EventKind kind = scan_event(ctx);
      // An event counts only if it also ends inside the chunk; one whose data runs past the end
      // leaves the flag as it was.
      if ((kind == EventKind::Sysex || (kind == EventKind::Meta && is_song_meta_event(p.event.meta_type))) &&
          event_ends_inside(p.input, chunk_end))
        slot.holds_song_events = true;
      if (slot.channel == NO_CHANNEL && is_channel_status(p.event.status)) slot.channel = p.event.status & 0x0F;
      if (!track_goes_on(p.input, p.event, chunk_end)) break;
    }

    note_track_measures(p.walk, p.results, p.meter);
    // Taken from the chunk's length, so a track that stopped early or ran over does not shift the
    // next one.
    p.walk.next_chunk_position = chunk_end;
    slot.notes = p.track.note_counter;
    slot.events = p.track.event_counter;
    // Tracks with fewer notes get no count line on the screen, but their counts are already in the
    // slot.
    if (p.track.note_counter >= MIN_TRACK_NOTES) {
      write(p.screen, " NoteCount: ");
      write_number(p.screen, p.track.note_counter);
      if (p.track.roland_fit) write(p.screen, " ** Roland **");
      if (p.track.yamaha_fit) write(p.screen, " ** Yamaha **");
      write_line(p.screen);
    }
    // Track names win; the other texts are used only when the track has no name.
    slot.description = p.track.name_texts.empty() ? p.track.other_texts : p.track.name_texts;
    slot.description.cut(DESCRIPTION_LIMIT);
    slot.program = p.track.first_program;
    // Done after the loop, which needs the marker to recognise the first channel message. From
    // here on, channel 0 can also mean a track without any.
    if (slot.channel == NO_CHANNEL) slot.channel = 0;
  }
  note_tracks_beyond_slots(p);

  write_line(p.screen);
  set_colour(p.screen, 11);
  // The tempo and categories are those gathered over all the tracks, so they are written only once
  // the last one is read.
  write_tempo_line(p);
  write_controllers_line(p);
  restore_block(p.input, saved_block);
}
