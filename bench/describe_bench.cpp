// Reading and describing every event of a generated Standard MIDI File of
// about 10 MB: once as a scan does (texts built, nothing shown) and once as
// the printed listing does (position and line for every event).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "listing/listing_sink.h"
#include "platform/posix_files.h"
#include "smf/smf_builder.h"
#include "support/smf_describe_drive.h"
#include "support/test_program.h"
#include "terminal/scripted_console.h"

namespace {

// The first track is the conductor's, so fifteen carry notes; the loop over the parts therefore
// starts at 1, which also gives them channels 1 to 15 as stored.
constexpr int TRACKS = 16;
constexpr int BARS = 6500;  // about 10 MB over the tracks

// A Type 1 file: a conductor track, then tracks of notes under running
// status with controllers, program and pitch changes, lyrics and now and
// then a system exclusive message. Notes stay on the piano, so nothing beeps.
Bytes generated_file() {
  SmfBuilder b(1, 480);
  b.track().text(0, 3, "Benchmark").tempo(0, 500000).time_signature(0, 4, 2);
  for (int bar = 1; bar < BARS; ++bar) {
    // Every sixteenth pass adds a meter change 1920 ticks after the last one, 3/4 when the bar
    // number divides by 32 and 4/4 otherwise, with a tempo that differs each time. The meter table
    // thus fills with about 400 changes for the parts' positions to be worked out against.
    if (bar % 16 == 0) b.time_signature(1920, bar % 32 == 0 ? 3 : 4, 2).tempo(0, 400000 + static_cast<uint32_t>(bar));
  }
  b.end_of_track();
  for (int track = 1; track < TRACKS; ++track) {
    uint8_t channel = static_cast<uint8_t>(track % 16);
    b.track().text(0, 3, "Track").program(0, channel, static_cast<uint8_t>(track));
    for (int bar = 0; bar < BARS; ++bar) {
      // This puts a Note On status in force for the data-only events below. It is needed in every
      // bar, because the controller and the pitch wheel at the end of the bar before replaced the
      // running status.
      b.note_on(0, channel, 60, 100);
      for (int step = 0; step < 15; ++step) {
        // Notes run from 40 to 87: bar 0, step 10 gives 50 % 48 = 2, so note 42.
        uint8_t note = static_cast<uint8_t>(40 + (bar + step * 5) % 48);
        b.event(30, Bytes{note, 90}).event(30, Bytes{note, 0});
      }
      // The remainder keeps the controller number a valid data byte, below 128, while the bars go
      // through all the numbers.
      b.control(0, channel, static_cast<uint8_t>(bar % 128), 64).pitch_wheel(10, channel, 0, 64);
      if (bar % 8 == 0) b.text(0, 5, "la la la");
      if (bar % 64 == 0) b.sysex(0, hex_bytes("41 10 42 12 40 00 7F 00 41 F7"));
    }
    b.end_of_track();
  }
  return b.bytes();
}

// The member order matters: the file services need the directory's path, and the program takes the
// console, files and printer, so each is built before its user and destroyed after it.
struct BenchProgram {
  TempDirectory dir;
  ScriptedConsole console;
  PosixFileServices files{dir.path()};
  DropPrinter printer;
  Program p{console, files, printer};
  int64_t file_size = 0;

  BenchProgram() {
    Bytes bytes = generated_file();
    file_size = static_cast<int64_t>(bytes.size());
    dir.write_file("BENCH.MID", bytes);
    // Categories are numbered from 1, so slot 0 is left alone. With all of them allowed, no event
    // is held back by its category.
    for (int k = 1; k <= CATEGORY_COUNT; ++k) p.file.filters.allowed[k] = true;
  }
};

// Walks every track of the open file; describe_event handles one event after its delta and status.
template <typename DescribeEvent>
int64_t walk_file(Program& p, DescribeEvent&& describe_event) {
  int64_t events = 0;
  stream_seek(p.file.input, 0);
  read_smf_header(p.file.input, p.file.header);
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  // The header was read with the earlier block size. The stream is invalidated after the size
  // changes, so that the tracks are read in large blocks from the start.
  p.file.input.block_size = INPUT_BLOCK_LARGE;
  stream_invalidate(p.file.input);
  // Cleared once per file and not per track, since the parts' positions depend on the meter
  // changes met in the conductor track.
  reset_meter_table(p.file.meter.table);
  for (int t = 1; t <= p.file.header.track_count; ++t) {
    int32_t chunk_start = p.file.walk.next_chunk_position;
    stream_seek(p.file.input, chunk_start);
    int32_t length = read_chunk_header(p.file.input);
    // The 8 bytes are the chunk's id and length field: a chunk at 14 with length 100 ends at 122.
    int32_t chunk_end = wrapping_add(wrapping_add(chunk_start, 8), length);
    begin_track_events(p.file.event);
    p.file.meter.current_tick = 0;
    p.file.meter.change_tick = 0;
    p.file.meter.change_measure = 1;
    while (!stream_past_end(p.file.input) && stream_position(p.file.input) <= chunk_end) {
      // The delta is added before the callback runs, so the callback sees the event's own tick.
      // The callback must read the event to its last byte, or the next delta would be taken from
      // leftover data.
      p.file.meter.current_tick = wrapping_add(p.file.meter.current_tick, read_vlq(p.file.input));
      describe_event(read_event_start(p.file.input, p.file.event));
      ++events;
      if (p.file.event.meta_type == META_END_OF_TRACK) break;
    }
    // The next track is found from the chunk's length, wherever reading stopped.
    p.file.walk.next_chunk_position = chunk_end;
  }
  return events;
}

void BM_ScanDescribe(benchmark::State& state) {
  BenchProgram b;
  Program& p = b.p;
  int64_t events = 0;
  for (auto _ : state) {
    check_io(stream_open(p.file.input, p.files, "BENCH.MID"));
    events = walk_file(p, [&](EventKind kind) {
      // Built for every event, even where a description replaces it below, so its cost is part of
      // the measurement.
      Text text = position_text(p.file.meter, p.file.header.division, p.file.meter.current_tick);
      switch (kind) {
        case EventKind::Orphan:
          read_orphan_pair(p.file.input, p.file.event, p.file.event.first_byte);
          break;
        case EventKind::Meta:
          read_meta_event(p.file.input, p.file.event);
          text = describe_meta_event(p.file, p.file.event.meta_type);
          break;
        case EventKind::Sysex:
          skip_sysex(p.file.input);
          break;
        case EventKind::Channel:
          text = describe_channel_message(p.file, p.file.event.first_byte);
          break;
      }
      // Keeps the compiler from dropping the texts, which nothing else uses.
      benchmark::DoNotOptimize(text);
    });
    check_io(stream_close(p.file.input, p.files));
  }
  state.SetBytesProcessed(state.iterations() * b.file_size);
  state.counters["events"] = static_cast<double>(events);
  // The count is that of one pass; the flag multiplies it by the iterations before dividing by the
  // time. With 3 million events and half a second a pass, it reports 6 million per second.
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ScanDescribe)->Unit(benchmark::kMillisecond);

void BM_ListToPrinter(benchmark::State& state) {
  BenchProgram b;
  Program& p = b.p;
  int64_t events = 0;
  for (auto _ : state) {
    check_io(stream_open(p.file.input, p.files, "BENCH.MID"));
    // No separate reads are needed here as in the scan: the line functions take the event's
    // remaining bytes from the stream themselves, which leaves it at the next delta.
    events = walk_file(p, [&](EventKind kind) {
      sink_write(p, Sink::Printer, " ");
      sink_write(p, Sink::Printer, position_text(p.file.meter, p.file.header.division, p.file.meter.current_tick));
      sink_write(p, Sink::Printer, "  ");
      switch (kind) {
        case EventKind::Orphan:
          sink_write(p, Sink::Printer, orphan_note_line_text(p.file, p.file.event.first_byte));
          break;
        case EventKind::Meta:
          sink_write(p, Sink::Printer, meta_line_text(p.file));
          break;
        case EventKind::Sysex:
          sink_write(p, Sink::Printer, sysex_line_text(p.file));
          break;
        case EventKind::Channel:
          sink_write(p, Sink::Printer, channel_line_text(p.file, p.file.event.first_byte));
          break;
      }
      sink_line_end(p, Sink::Printer);
    });
    check_io(stream_close(p.file.input, p.files));
  }
  state.SetBytesProcessed(state.iterations() * b.file_size);
  state.counters["events"] = static_cast<double>(events);
  state.counters["events/s"] =
      benchmark::Counter(static_cast<double>(events), benchmark::Counter::kIsIterationInvariantRate);
  // The printer's total grows over all iterations, so it is divided by them to give the megabytes
  // of one listing.
  state.counters["printed MB"] = static_cast<double>(b.printer.written) / 1e6 / static_cast<double>(state.iterations());
}
BENCHMARK(BM_ListToPrinter)->Unit(benchmark::kMillisecond);

}  // namespace
