// Both conversions of generated files of about 10 MB, run as automatic mode
// runs them (Enter at the name prompt, nothing else asked): the scan, the
// passes over the source and the output file. Reports MB/s
// of source data.
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON -DKORVANE_TESTS=OFF
//   cmake --build build-bench && build-bench/korvane_bench --benchmark_filter=Convert
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "listing/conversions.h"
#include "platform/file_printer.h"
#include "platform/posix_files.h"
#include "program/program.h"
#include "smf/smf_builder.h"
#include "support/bench_folder.h"
#include "terminal/scripted_console.h"

namespace {

constexpr size_t TARGET_BYTES = 10 * 1000 * 1000;

// The events of one part: notes in running status, now and then a controller,
// a pitch wheel, a lyric or a system exclusive message in between.
void append_part(Bytes& run, uint8_t channel, size_t k, bool fresh_status) {
  auto put = [&](std::initializer_list<uint8_t> bytes) { run.insert(run.end(), bytes); };
  Bytes delta = vlq_bytes(static_cast<uint32_t>(k % 3 == 0 ? 60 : 0));
  run.insert(run.end(), delta.begin(), delta.end());
  const uint8_t note_on = static_cast<uint8_t>(0x90 | channel);
  const uint8_t note = static_cast<uint8_t>(36 + (k * 7) % 60);
  if (k % 97 == 0) {
    put({static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(k % 128), 0, note_on});
  } else if (k % 89 == 0) {
    put({static_cast<uint8_t>(0xE0 | channel), 0, static_cast<uint8_t>(k % 128), 0, note_on});
  } else if (k % 251 == 0) {
    put({0xFF, 0x05, 0x04, 'l', 'a', ' ', ' ', 0, note_on});
  } else if (k % 1009 == 0) {
    put({0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7, 0, note_on});
  } else if (fresh_status) {
    run.push_back(note_on);
  }
  put({note, static_cast<uint8_t>(k % 2 == 0 ? 80 : 0)});
}

// Type 0: sixteen channels interleaved in one track, so every channel's pass reads it all.
Bytes type0_file() {
  SmfBuilder b(0, 480);
  b.track().text(0, 3, "Sixteen channels").tempo(0, 500000).time_signature(0, 4, 2);
  Bytes run;
  for (size_t k = 0; run.size() < TARGET_BYTES; ++k) {
    uint8_t channel = static_cast<uint8_t>((k / 8) % 16);
    append_part(run, channel, k, k % 8 == 0);
  }
  return b.raw(run).end_of_track(120).bytes();
}

// Type 1: a conductor track and fifteen parts, merged event by event.
Bytes type1_file() {
  constexpr int TRACKS = 16;
  SmfBuilder b(1, 480);
  b.track().text(0, 3, "Conductor").tempo(0, 500000).time_signature(0, 4, 2).end_of_track();
  for (int t = 1; t < TRACKS; ++t) {
    uint8_t channel = static_cast<uint8_t>(t % 16);
    b.track().text(0, 3, "Part " + std::to_string(t)).program(0, channel, static_cast<uint8_t>(t * 7));
    Bytes run;
    for (size_t k = 0; run.size() < TARGET_BYTES / (TRACKS - 1); ++k) append_part(run, channel, k, k == 0);
    b.raw(run).end_of_track(120);
  }
  return b.bytes();
}

// One conversion of BIG.MID as the file job hands it over in automatic mode.
size_t convert_once(const BenchFolder& folder, const char* output) {
  ScriptedConsole keys;
  PosixFileServices files(folder.path);
  FilePrinter printer(folder.path + "/unused.txt");
  Program p(keys, files, printer);
  init_toolkit(p.screen);
  setup_screen(p.screen);
  open_work_window(p.screen);
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) p.file.filters.allowed[k] = true;
  p.shell.auto_mode = true;
  check_io(stream_open(p.file.input, p.files, "BIG.MID"));
  if (!read_smf_header(p.file.input, p.file.header)) std::abort();
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  p.selection.selected_name = Text("BIG");
  // The name as offered; from the second run on, Y replaces the last run's output.
  keys.type(std::filesystem::exists(folder.path + "/" + output) ? "\rY" : "\r");
  if (p.file.header.format == 0) {
    convert_to_type1(p);
  } else {
    convert_to_type0(p);
  }
  check_io(stream_close(p.file.input, p.files));
  return static_cast<size_t>(std::filesystem::file_size(folder.path + "/" + output));
}

void run_conversion(benchmark::State& state, const Bytes& source, const char* output) {
  BenchFolder folder(source);
  size_t written = 0;
  for (auto _ : state) written = convert_once(folder, output);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * folder.file_bytes));
  state.counters["source_MB"] = static_cast<double>(folder.file_bytes) / 1e6;
  state.counters["written_MB"] = static_cast<double>(written) / 1e6;
}

void BM_ConvertType0ToType1(benchmark::State& state) { run_conversion(state, type0_file(), "BIG1.MID"); }
void BM_ConvertType1ToType0(benchmark::State& state) { run_conversion(state, type1_file(), "BIG0.MID"); }

}  // namespace

BENCHMARK(BM_ConvertType0ToType1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ConvertType1ToType0)->Unit(benchmark::kMillisecond)->Iterations(3);
