#include "analysis/file_scan.h"

#include "analysis/track_scan.h"
#include "describe/channel_text.h"

namespace {

// What both scans do first: the large block, and the file-wide results
// cleared. Returns the block size to put back at the end.
uint16_t begin_scan(SmfRecords& r) {
  uint16_t saved_block = enlarge_block(r.input);
  for (bool& used : r.results.category_used) used = false;
  r.results.measure_count = 0;
  r.walk.next_chunk_position = r.header.first_chunk_position;
  return saved_block;
}

// The summary shows a file without a tempo at the standard one.
void end_scan(SmfRecords& r, uint16_t saved_block) {
  if (r.results.first_tempo == 0) r.results.first_tempo = 120;
  restore_block(r.input, saved_block);
}

// One Type 1 track, from the chunk at the walk's next position. Flattened as
// the Type 0 scan is.
[[gnu::flatten]] void scan_type1_track(SmfRecords& r, int32_t t, ScanObserver* observer) {
  TrackSummary& slot = r.summary.slots[t];
  reset_track_accumulators(r.track);
  if (observer != nullptr) observer->track_started(t);

  slot.chunk_start = r.walk.next_chunk_position;
  stream_seek(r.input, slot.chunk_start);
  slot.holds_song_events = false;
  // The track's channel stays in a register while its events are read.
  uint8_t channel = NO_CHANNEL;
  r.walk.chunk_length = read_chunk_header(r.input);
  begin_track_events(r.event);
  slot.data_start = wrapping_add(slot.chunk_start, 8);
  start_track_clock(r.meter);
  if (t == 1) reset_meter_table(r.meter.table);
  // Every track is bounded by its own chunk, even after an earlier one ran past its end.
  int32_t chunk_end = chunk_end_of(slot.chunk_start, r.walk.chunk_length);

  bool meter_behind = false;
  // The track ends with the last event that starts inside its chunk, as the conversions copy it.
  int32_t end_tick = 0;
  // A track that goes on has data left: the end of the file is asked once per event.
  bool goes_on = !stream_past_end(r.input);
  while (goes_on) {
    // Every event of a run starts inside the chunk; the event after it is read by scan_event.
    if (const uint8_t first_status = scan_channel_run(r, chunk_end, [](uint8_t, uint8_t) {}); first_status != 0) {
      end_tick = r.meter.current_tick;
      note_first_channel(channel, first_status);
    }
    const bool starts_inside = stream_position(r.input) < chunk_end;
    EventKind kind = scan_event(r);
    if (starts_inside) end_tick = r.meter.current_tick;
    meter_behind = kind != EventKind::Meta;
    if ((kind == EventKind::Sysex || (kind == EventKind::Meta && is_song_meta_event(r.event.meta_type))) &&
        event_ends_inside(r.input, chunk_end))
      slot.holds_song_events = true;
    note_first_channel(channel, r.event.status);
    goes_on = track_goes_on(r.input, r.event, chunk_end);
  }

  if (meter_behind) catch_up_meter(r);
  note_track_measures(r.walk, r.results, r.meter);
  r.walk.next_chunk_position = chunk_end;
  slot.end_tick = end_tick;
  slot.notes = r.track.note_counter;
  slot.events = r.track.event_counter;
  slot.roland_fit = r.track.roland_fit;
  slot.yamaha_fit = r.track.yamaha_fit;
  slot.description = r.track.name_texts.empty() ? r.track.other_texts : r.track.name_texts;
  slot.description.cut(DESCRIPTION_LIMIT);
  slot.program = r.track.first_program;
  slot.has_channel_messages = channel != NO_CHANNEL;
  slot.channel = channel == NO_CHANNEL ? 0 : channel;
  if (observer != nullptr) observer->track_scanned(t, slot);
}

// What the Type 0 scan counts in the summary for an event under the status:
// a channel message in the slot of its channel. A Note On of velocity 0 ends
// a note, as in a Type 1 track: it is no note of its own. Counted by status
// byte, which indexes the counts as it is, without a mask or a branch per
// event; put into the slots by channel at the track's end.
struct ChannelSlotCounts {
  uint32_t messages[256] = {};  // channel messages
  uint32_t notes[256] = {};     // Note Ons above velocity 0
};

[[gnu::always_inline]] inline void count_in_channel_slot(ChannelSlotCounts& counts, uint8_t status, uint8_t data2) {
  if (!is_channel_status(status)) return;
  counts.messages[status] += 1;
  if (status >= 0x90 && status <= 0x9F) counts.notes[status] += data2 > 0 ? 1 : 0;
}

// The slots' notes and events (the messages from Key Pressure on) by channel;
// a channel met any message. In a Type 0 file the track's notes are those of
// its channels. The counts wrap as the slots' own would.
void put_channel_slot_counts(SummaryTable& summary, TrackAccumulators& track, const ChannelSlotCounts& counts) {
  uint32_t track_notes = 0;
  for (int channel = 0; channel < 16; ++channel) {
    uint32_t events = 0;
    for (int status = 0xA0 + channel; status < 0xF0; status += 16) events += counts.messages[status];
    const uint32_t messages = events + counts.messages[0x80 + channel] + counts.messages[0x90 + channel];
    const uint32_t notes = counts.notes[0x90 + channel];
    TrackSummary& slot = summary.slots[channel];
    slot.notes = static_cast<int32_t>(notes);
    slot.events = static_cast<int32_t>(events);
    if (messages != 0) slot.channel = static_cast<uint8_t>(channel);
    track_notes += notes;
  }
  track.note_counter = static_cast<int32_t>(track_notes);
}

// A Type 0 file's notes are counted by channel, and its one track is no drum
// track: its messages count neither the track's notes nor its drum fits.
struct Type0Counts : RecordsCounts {
  void add_note() {}
  void fit_drums_to(uint8_t) {}
};
struct Type0RunCounts : LocalCounts {
  using LocalCounts::LocalCounts;
  void add_note() {}
  void fit_drums_to(uint8_t) {}
};

// Reads the Type 0 track's events in turn, from the stream's position to the
// track's end. Flattened: the whole per-event path, from every file it spans,
// is inlined into the loop, so the records stay in registers from event to event.
[[gnu::flatten]] void scan_type0_events(SmfRecords& r, int32_t chunk_end, bool goes_on, bool& meter_behind) {
  ChannelSlotCounts counts;
  while (goes_on) {
    // A run leaves the track going on: the event after it is read by scan_event.
    scan_channel_run<Type0RunCounts>(
        r, chunk_end, [&](uint8_t status, uint8_t data2) { count_in_channel_slot(counts, status, data2); });
    EventKind kind = scan_event<Type0Counts>(r);
    meter_behind = kind != EventKind::Meta;
    count_in_channel_slot(counts, r.event.status, r.event.data2);
    goes_on = track_goes_on(r.input, r.event, chunk_end);
  }
  put_channel_slot_counts(r.summary, r.track, counts);
}

}  // namespace

void scan_type1_file(SmfRecords& r, ScanObserver* observer) {
  uint16_t saved_block = begin_scan(r);
  int32_t tracks = tracks_to_walk(r.header);
  for (int32_t t = 1; t <= tracks; ++t) scan_type1_track(r, t, observer);
  end_scan(r, saved_block);
}

void scan_type0_file(SmfRecords& r, ScanObserver* observer) {
  uint16_t saved_block = begin_scan(r);
  for (int s = 0; s <= 17; ++s) {
    TrackSummary& slot = r.summary.slots[s];
    slot.notes = 0;
    slot.events = 0;
    slot.program = NO_PROGRAM;
    slot.channel = NO_CHANNEL;
    slot.chunk_start = r.header.first_chunk_position;
    slot.data_start = wrapping_add(r.header.first_chunk_position, 8);
  }
  reset_track_accumulators(r.track);
  start_track_clock(r.meter);
  reset_meter_table(r.meter.table);
  if (observer != nullptr) observer->track_started(1);

  stream_seek(r.input, r.walk.next_chunk_position);
  r.walk.chunk_length = read_chunk_header(r.input);
  begin_track_events(r.event);
  int32_t chunk_end = chunk_end_of(r.header.first_chunk_position, r.walk.chunk_length);

  bool meter_behind = false;
  // A track that goes on has data left: the end of the file is asked once per event.
  bool goes_on = !stream_past_end(r.input);
  scan_type0_events(r, chunk_end, goes_on, meter_behind);

  if (meter_behind) catch_up_meter(r);
  note_track_measures(r.walk, r.results, r.meter);
  r.walk.next_chunk_position = chunk_end_of(r.header.first_chunk_position, r.walk.chunk_length);
  end_scan(r, saved_block);
}

void scan_file(SmfRecords& r, ScanObserver* observer) {
  if (r.header.format == 0) {
    scan_type0_file(r, observer);
  } else {
    scan_type1_file(r, observer);
  }
}
