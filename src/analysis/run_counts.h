// What counting a run of channel messages on a thread of its own adds to the
// records, kept apart and added afterwards in the file's order: the Type 0
// scan counts its runs so, and the listing writes its long runs so.
#pragma once

#include <cstdint>

#include "describe/channel_text.h"
#include "describe/describe_context.h"
#include "describe/meter.h"
#include "describe/summary.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// The records of a part of a scan read on a thread of its own.
struct PartRecords {
  CurrentEvent event;
  DescribeState describe;
  TrackAccumulators track;
  MeterState meter;
  MeterTable meter_table;
  FileResults results;
};

// Effects that count the beeps of the messages counted apart; a channel
// message echoes no line.
class BeepCount final : public EventEffects {
 public:
  void beep() override { ++beeps; }
  void echo_scanned_meta_line(const Text&) override {}
  void echo_copied_meta_line(const Text&) override {}
  uint32_t beeps = 0;
};

// What counting a few runs adds to the records, taken in the file's order
// as the reading in turn would add it.
struct RunCounts {
  struct Slot {
    int32_t notes = 0;
    int32_t events = 0;
    uint8_t channel = NO_CHANNEL;
    uint8_t program = NO_PROGRAM;
  };
  Slot slots[16];
  TrackAccumulators track;
  bool category_used[CATEGORY_COUNT + 1] = {};
  bool has_controller = false;  // the describing state is then the last controller's
  DescribeState describe;
  bool has_data1 = false;  // the data bytes and note the last messages left
  bool has_data2 = false;
  bool has_note = false;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t last_note = 0;
};

// The records a thread counts runs on; only what the counting writes matters.
struct CountingRecords : PartRecords {
  InputStream input;
  SummaryTable summary;
  BeepCount effects;
};

// Clears what the counting of runs adds up, before a thread counts a few.
void start_counting(CountingRecords& w);
// What a message read and counted leaves behind besides its counts.
[[gnu::always_inline]] inline void note_counted_message(RunCounts& counts, uint8_t status, int data_bytes) {
  counts.has_data1 = counts.has_data1 || data_bytes > 0;
  counts.has_data2 = counts.has_data2 || data_bytes == 2;
  counts.has_note = counts.has_note || (status >= 0x80 && status <= 0x9F);
  counts.has_controller = counts.has_controller || (status >= 0xB0 && status <= 0xBF);
}
// Takes what the thread counted since start_counting.
void take_counts(const CountingRecords& w, RunCounts& counts);
// Adds what a few runs counted to the records, after what the runs before them counted.
void add_run_counts(SummaryTable& summary, TrackAccumulators& track, FileResults& results, DescribeState& describe,
                    CurrentEvent& event, const RunCounts& counts);
