// The printed listing of a generated Type 1 file of about 10 MB: the scan,
// the track table and the listing written through the file printer, as the
// file job runs them after Y. Reports seconds, MB/s of SMF data and the heap
// allocations made while listing (none are expected per event).
//
//   cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKORVANE_BENCH=ON -DKORVANE_TESTS=OFF
//   cmake --build build-bench && build-bench/korvane_bench --benchmark_filter=Listing
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "listing/file_job.h"
#include "platform/file_printer.h"
#include "platform/posix_files.h"
#include "program/program.h"
#include "screens/scans.h"
#include "smf/smf_builder.h"
#include "support/bench_folder.h"
#include "terminal/scripted_console.h"

// Counts heap allocations, to show that listing allocates nothing per event.
// Kept out of line, so the compiler does not pair the malloc and free it
// would see inside with the new and delete expressions.
namespace {
std::atomic<size_t> allocation_count{0};
}

__attribute__((noinline)) void* operator new(size_t size) {
  allocation_count.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
__attribute__((noinline)) void operator delete(void* block) noexcept { std::free(block); }
__attribute__((noinline)) void operator delete(void* block, size_t) noexcept { std::free(block); }

namespace {

constexpr int TRACKS = 16;

// Sixteen tracks of notes in running status with controllers, pitch wheels and lyrics.
Bytes generated_file(size_t target_bytes) {
  SmfBuilder b(1, 480);
  b.track().text(0, 3, "Conductor").tempo(0, 500000).time_signature(0, 4, 2).end_of_track();
  size_t per_track = target_bytes / (TRACKS - 1);
  for (int t = 1; t < TRACKS; ++t) {
    uint8_t channel = static_cast<uint8_t>(t % 16);
    b.track().text(0, 3, "Part " + std::to_string(t)).program(0, channel, static_cast<uint8_t>(t * 7));
    Bytes run;
    for (size_t k = 0; run.size() < per_track; ++k) {
      uint8_t note = static_cast<uint8_t>(36 + (k * 7) % 60);
      Bytes delta = vlq_bytes(static_cast<uint32_t>(k % 3 == 0 ? 120 : 0));
      run.insert(run.end(), delta.begin(), delta.end());
      if (k % 97 == 0) {
        Bytes cc = {static_cast<uint8_t>(0xB0 | channel), 7, static_cast<uint8_t>(k % 128)};
        run.insert(run.end(), cc.begin(), cc.end());
        run.push_back(0);                                     // the next delta
        run.push_back(static_cast<uint8_t>(0x90 | channel));  // back to notes
      } else if (k % 251 == 0) {
        Bytes lyric = {0xFF, 0x05, 0x04, 'l', 'a', ' ', ' ', 0, static_cast<uint8_t>(0x90 | channel)};
        run.insert(run.end(), lyric.begin(), lyric.end());
      } else if (k == 0) {
        run.push_back(static_cast<uint8_t>(0x90 | channel));
      }
      run.push_back(note);
      run.push_back(static_cast<uint8_t>(k % 2 == 0 ? 80 : 0));
    }
    b.raw(run).end_of_track(120);
  }
  return b.bytes();
}

// Opens the file as the selection screen does.
void open_big_file(Program& p) {
  init_toolkit(p.screen);
  setup_screen(p.screen);
  open_work_window(p.screen);
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) p.file.filters.allowed[k] = true;
  check_io(stream_open(p.file.input, p.files, "BIG.MID"));
  if (!read_smf_header(p.file.input, p.file.header)) std::abort();
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  p.selection.selected_name = Text("BIG");
  p.listing.listing_line_count = 2;
  p.file.input.block_size = INPUT_BLOCK_LARGE;
}

void BM_PrintedListing(benchmark::State& state) {
  BenchFolder folder(generated_file(10 * 1000 * 1000));
  std::string printout = folder.path + "/printout.txt";
  size_t allocations = 0;
  size_t printed = 0;
  for (auto _ : state) {
    ScriptedConsole keys;
    PosixFileServices files(folder.path);
    FilePrinter printer(printout);
    Program p(keys, files, printer);
    open_big_file(p);
    size_t before = allocation_count.load();
    scan_type1(p, ScanFor::Listing);
    show_track_table(p, 2);
    list_to_printer(p);
    allocations = allocation_count.load() - before;
    check_io(stream_close(p.file.input, p.files));
    state.PauseTiming();
    printer.close();
    printed = static_cast<size_t>(std::filesystem::file_size(printout));
    std::filesystem::remove(printout);
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * folder.file_bytes));
  state.counters["smf_MB"] = static_cast<double>(folder.file_bytes) / 1e6;
  state.counters["printed_MB"] = static_cast<double>(printed) / 1e6;
  state.counters["allocations"] = static_cast<double>(allocations);
}

void BM_ScanType1(benchmark::State& state) {
  BenchFolder folder(generated_file(10 * 1000 * 1000));
  for (auto _ : state) {
    ScriptedConsole keys;
    PosixFileServices files(folder.path);
    FilePrinter printer(folder.path + "/unused.txt");
    Program p(keys, files, printer);
    open_big_file(p);
    scan_type1(p, ScanFor::Listing);
    benchmark::DoNotOptimize(p.file.summary.slots[2].notes);
    check_io(stream_close(p.file.input, p.files));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * folder.file_bytes));
}

}  // namespace

BENCHMARK(BM_PrintedListing)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScanType1)->Unit(benchmark::kMillisecond)->Iterations(3);
