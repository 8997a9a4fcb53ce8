// What the scans do to the data: one pass over a track that fills the
// accumulators through the same descriptions the listing uses.
#pragma once

#include <cstdint>

#include "base/wrapping.h"
#include "describe/channel_message.h"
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
// Counts names how a channel message is counted: RecordsCounts, or a
// scan's own variant of it.
template <class Counts = RecordsCounts>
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

// The first channel a Type 1 track's messages name is the track's channel.
[[gnu::always_inline]] inline void note_first_channel(uint8_t& channel, uint8_t status) {
  if (channel == NO_CHANNEL && is_channel_status(status)) channel = status & 0x0F;
}

// The fields of CurrentEvent that a run of channel messages reads and leaves.
struct RunEvent {
  uint8_t status;
  uint8_t data1;
  uint8_t data2;
  uint8_t last_note;
};

// The data bytes and counts of one channel message of a run, whose status
// has the high nibble Kind and whose first byte after the delta time is b:
// told so, the compiler cuts the shared rules down to the code of that one
// kind, and every status of a kind has the same data bytes.
template <uint8_t Kind, class Counts, class EachEvent>
[[gnu::always_inline]] inline void read_run_message(SmfRecords& file, Counts& counts, RunEvent& run, const uint8_t*& at,
                                                    uint8_t b, EachEvent& each_event) {
  if (run.status >> 4 != Kind) __builtin_unreachable();
  constexpr int DATA_BYTES = data_byte_count(Kind << 4);
  take_channel_data(at, run, b, DATA_BYTES);
  NoWords none;
  channel_message_of_data(counts, file.effects, run, b, none);
  each_event(run.status, run.data2);
}

// Reads the channel messages that follow straight from the loaded block, as
// scan_event would read and count them one by one, while each lies whole
// inside the block and ends before the chunk's end: such an event leaves the
// track going on. The first event of any other kind (meta, system exclusive,
// system common, a data byte without a channel status), one with a longer
// delta time than two bytes and every event near the block's or the chunk's
// end are left to scan_event (take_run_head). Gives each event's
// status and second data byte to each_event, and returns the status of the
// first, 0 when it read none. The stream, the tick and the event's fields are
// stored once for the run. Counts is LocalCounts or a scan's variant of it.
template <class Counts = LocalCounts, class EachEvent>
[[gnu::always_inline]] inline uint8_t scan_channel_run(SmfRecords& file, int32_t chunk_end, EachEvent&& each_event) {
  InputStream& s = file.input;
  CurrentEvent& e = file.event;
  BlockRun block;
  if (!begin_block_run(s, e, chunk_end, block)) return 0;
  // The first event's status, should the run read it; read ahead, it costs nothing per event.
  const uint8_t* head = block.start;
  take_vlq(head);
  const uint8_t first_status = *head >= 0x80 ? *head : e.status;

  RunEvent run{e.status, e.data1, e.data2, e.last_note};
  Counts counts(file);
  int32_t tick = file.meter.current_tick;
  uint32_t delta = 0;
  uint8_t b = 0;
  while (take_run_head(block, run.status, delta, b)) {
    tick = wrapping_add(tick, static_cast<int32_t>(delta));
    // by_channel_kind's branches written out: through its lambda the compiler
    // keeps less of the run in registers (a scan then takes 1 to 3.5
    // instructions more per event).
    const uint8_t status = run.status;
    if (status < 0xA0) {
      if (status < 0x90) {
        read_run_message<0x8>(file, counts, run, block.at, b, each_event);
      } else {
        read_run_message<0x9>(file, counts, run, block.at, b, each_event);
      }
    } else if (status < 0xC0) {
      if (status < 0xB0) {
        read_run_message<0xA>(file, counts, run, block.at, b, each_event);
      } else {
        read_run_message<0xB>(file, counts, run, block.at, b, each_event);
      }
    } else if (status >= 0xE0) {
      read_run_message<0xE>(file, counts, run, block.at, b, each_event);
    } else if (status < 0xD0) {
      read_run_message<0xC>(file, counts, run, block.at, b, each_event);
    } else {
      read_run_message<0xD>(file, counts, run, block.at, b, each_event);
    }
  }
  if (block.at == block.start) return 0;

  end_block_run(s, block);
  file.meter.current_tick = tick;
  e.status = run.status;
  // The last event's byte after its delta time: its status, or under running status its first data byte.
  const uint8_t* const last_data = block.at - data_byte_count(run.status);
  e.first_byte = last_data[-1] == run.status ? run.status : last_data[0];
  e.last_channel_status = run.status;
  e.data1 = run.data1;
  e.data2 = run.data2;
  e.last_note = run.last_note;
  counts.put_back();
  return first_status;
}

template <class Counts>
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
    case EventKind::Channel: {
      Counts counts{file};
      NoWords none;
      channel_message_of_data(counts, file.effects, file.event, file.event.first_byte, none);
      break;
    }
  }
  return kind;
}
