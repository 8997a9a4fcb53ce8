// What the scans do to the data: one pass over a track that fills the
// accumulators through the same descriptions the listing uses.
#pragma once

#include <cstdint>

#include "base/wrapping.h"
#include "describe/channel_text.h"
#include "describe/smf_records.h"
#include "describe/summary.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// Tracks 1 to 99 have summary slots; a header announcing more is scanned and
// listed up to this track, with a line that says so.
constexpr int32_t LAST_TRACK_SLOT = 99;
constexpr const char* TRACKS_BEYOND_SLOTS_TEXT = " Only the first 99 tracks are read.";

// The header's track count, cut at the last summary slot.
int32_t tracks_to_walk(const SmfHeader& header);
// A scan reads with a large block; a smaller one found at entry is put back at
// the end. Returns the block size to put back.
uint16_t enlarge_block(InputStream& input);
void restore_block(InputStream& input, uint16_t saved);
void reset_track_accumulators(TrackAccumulators& track);
void start_track_clock(Meter& meter);
// Reads one event: delta time, status and body. Sequence numbers and texts
// are echoed through the effects as they pass. Returns the status rule's
// verdict for the caller's counts. The meter is loaded from the meter table
// only where it is read: before a meta event, which may change it, and by
// catch_up_meter when the track's last event was no meta event. Loading
// depends on the table and the tick alone, so the meter ends as if it had
// been loaded before every event.
// Inline in the scan loops: the file's records then stay in registers
// from one event to the next.
[[gnu::always_inline]] inline EventKind scan_event(SmfRecords& file);
// The meta event whose 0xFF was just read: the meter loaded, the event read
// and described, a sequence number or text echoed.
void scan_meta_event(SmfRecords& file);
void catch_up_meter(SmfRecords& file);
// A track ends at its End of Track, at the first event that ends beyond its
// chunk, or when the file's data runs out, whatever filler bytes follow.
bool track_goes_on(const InputStream& input, const CurrentEvent& event, int32_t chunk_end);
// Whether the event just read ends inside its chunk and the file, as an event
// the conversions copy must; filler bytes past the end are no event.
bool event_ends_inside(const InputStream& input, int32_t chunk_end);
void note_track_measures(TrackWalk& walk, FileResults& results, const Meter& meter);
int32_t chunk_end_of(int32_t chunk_start, int32_t chunk_length);

inline EventKind scan_event(SmfRecords& file) {
  int32_t delta = 0;
  EventKind kind = read_event_and_channel_data(file.input, file.event, delta);
  file.meter.current_tick = wrapping_add(file.meter.current_tick, delta);
  switch (kind) {
    case EventKind::Orphan:
      read_orphan_pair(file.input, file.event, file.event.first_byte);
      break;
    case EventKind::Meta:
      scan_meta_event(file);
      break;
    case EventKind::Sysex:
      skip_sysex(file.input);
      break;
    case EventKind::Channel:
      account_read_channel_message(file, file.event.first_byte);
      break;
  }
  return kind;
}
