/*
 * Keeps what a thread counts apart from the shared records until it can be merged. start_counting
 * clears the thread's own records, take_counts copies them into a RunCounts, and add_run_counts
 * folds that into the file's records. The merge must follow file order, because first programs and
 * channels keep the earliest value while the describing state and data bytes take the latest.
 */
#include "analysis/run_counts.h"

#include "analysis/track_scan.h"

void start_counting(CountingRecords& w) {
  for (int c = 0; c < 16; ++c) {
    TrackSummary& slot = w.summary.slots[c];
    slot.notes = 0;
    slot.events = 0;
    slot.channel = NO_CHANNEL;
    slot.program = NO_PROGRAM;
  }
  reset_track_accumulators(w.track);
  for (bool& used : w.results.category_used) used = false;
}

void take_counts(const CountingRecords& w, RunCounts& counts) {
  for (int c = 0; c < 16; ++c) {
    const TrackSummary& slot = w.summary.slots[c];
    counts.slots[c] = {slot.notes, slot.events, slot.channel, slot.program};
  }
  counts.track = w.track;
  for (int c = 0; c <= CATEGORY_COUNT; ++c) counts.category_used[c] = w.results.category_used[c];
  counts.describe = w.describe;
  counts.data1 = w.event.data1;
  counts.data2 = w.event.data2;
  counts.last_note = w.event.last_note;
}

void add_run_counts(SummaryTable& summary, TrackAccumulators& track, FileResults& results, DescribeState& describe,
                    CurrentEvent& event, const RunCounts& counts) {
  for (int c = 0; c < 16; ++c) {
    TrackSummary& slot = summary.slots[c];
    const RunCounts::Slot& counted = counts.slots[c];
    slot.notes = wrapping_add(slot.notes, counted.notes);
    slot.events = wrapping_add(slot.events, counted.events);
    // With program 5 already in the slot, a later run's 12 is dropped; only a slot still at
    // NO_PROGRAM takes it.
    if (slot.program == NO_PROGRAM) slot.program = counted.program;
    if (slot.channel == NO_CHANNEL) slot.channel = counted.channel;
  }
  track.note_counter = wrapping_add(track.note_counter, counts.track.note_counter);
  track.event_counter = wrapping_add(track.event_counter, counts.track.event_counter);
  if (track.first_program == NO_PROGRAM) track.first_program = counts.track.first_program;
  track.roland_fit = track.roland_fit && counts.track.roland_fit;
  track.yamaha_fit = track.yamaha_fit && counts.track.yamaha_fit;
  for (int c = 0; c <= CATEGORY_COUNT; ++c)
    results.category_used[c] = results.category_used[c] || counts.category_used[c];
  // start_counting does not clear the describing state or the data bytes, so a copy counts only
  // when its flag says that a message of the run wrote it.
  if (counts.has_controller) describe = counts.describe;
  if (counts.has_data1) event.data1 = counts.data1;
  if (counts.has_data2) event.data2 = counts.data2;
  if (counts.has_note) event.last_note = counts.last_note;
}
