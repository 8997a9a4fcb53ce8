// Files whose chunk lengths, delta times and End of Track events lie: the
// whole program (both listings and the conversion) must end within a bound,
// and whatever it writes must be a file another reader accepts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "smf/smf_builder.h"
#include "support/file_job_driver.h"
#include "support/test_program.h"

namespace {

// The shell's command -v succeeds only for a command it can find; its output is discarded and the
// status alone decides.
bool midicsv_installed() { return std::system("command -v midicsv >/dev/null 2>&1") == 0; }

// True when midicsv reads the bytes without an error.
bool midicsv_reads(const TempDirectory& dir, const std::string& bytes) {
  // The same OUT.MID is written again on each call, so one folder serves for all the outputs.
  dir.write_file("OUT.MID", bytes);
  std::string command = "midicsv '" + dir.path() + "/OUT.MID' >/dev/null 2>&1";
  return std::system(command.c_str()) == 0;
}

// One damaged file, with the name that the trace shows when a check on it fails.
struct Liar {
  const char* name;
  Bytes bytes;
};

// clang-format off
std::vector<Liar> liars() {
  // In each entry a length, a delta time, a track count or an End of Track disagrees with the
  // bytes that follow. Read as a signed 32-bit number, 0x80000010 is -2147483632. The
  // variable-length FF FF FF 7F stands for 268435455, one byte short of 256 MB, with two bytes
  // behind it. In 00 FF 2F 48 the End of Track claims 0x48 = 72 bytes where the file has none
  // left.
  return {
      {"a chunk length far past the end of the file",
       SmfBuilder(0, 96).track().chunk_length(0x7FFFFFF0).note_on(0, 0, 60, 64).note_off(96, 0, 60).bytes()},
      {"a negative chunk length", SmfBuilder(1, 96)
                                      .track().chunk_length(0x80000010).note_on(0, 0, 60, 64).end_of_track()
                                      .track().note_on(0, 1, 62, 64).note_off(96, 1, 62).end_of_track()
                                      .bytes()},
      {"a chunk length of 0 before real events",
       SmfBuilder(1, 96).track().chunk_length(0).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes()},
      {"no End of Track in the last track", SmfBuilder(1, 96)
                                                .track().tempo(0, 500000).end_of_track()
                                                .track().note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                                .bytes()},
      {"deltas that wrap the tick count",
       SmfBuilder(0, 96).track()
           .note_on(0x0FFFFFFF, 0, 60, 64).note_off(0x0FFFFFFF, 0, 60).note_on(0x0FFFFFFF, 0, 61, 64)
           .note_off(0x0FFFFFFF, 0, 61).note_on(0x0FFFFFFF, 0, 62, 64).end_of_track(0x0FFFFFFF)
           .bytes()},
      {"an End of Track whose length runs past the file",
       SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).raw("00 FF 2F 48").bytes()},
      {"a header that announces 300 tracks", SmfBuilder(1, 96)
                                                 .track_count(300)
                                                 .track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track()
                                                 .bytes()},
      {"a system exclusive length of 256 MB",
       SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).raw("00 F0 FF FF FF 7F 01 02").bytes()},
      {"a meta length of 256 MB", SmfBuilder(1, 96).track().raw("00 FF 01 FF FF FF 7F 41 42").bytes()},
      {"an End of Track in the middle and events after it", SmfBuilder(0, 96)
                                                                .track().note_on(0, 0, 60, 64).end_of_track()
                                                                .note_off(96, 0, 60).end_of_track()
                                                                .bytes()},
  };
}
// clang-format on

}  // namespace

TEST(LyingFiles, EveryRunEndsWithinABoundAndWritesReadableFiles) {
  // Without midicsv the reading back is dropped, but the bounds on time and size are still
  // checked, so the test is not skipped.
  bool check_outputs = midicsv_installed();
  if (!check_outputs) std::fprintf(stderr, "midicsv is not installed: outputs are not read back\n");
  TempDirectory scratch;
  for (const Liar& liar : liars()) {
    SCOPED_TRACE(liar.name);
    // The steady clock does not jump when the system time is set, so the measured span is
    // reliable.
    auto started = std::chrono::steady_clock::now();
    FileJobRun run = drive_file_job(liar.bytes.data(), liar.bytes.size(), true);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    // Both listings and the conversion make three runs. Each may end by a normal exit or by
    // running out of scripted keys, so the two counts have to add up to 3.
    EXPECT_EQ(run.exits + run.scripts_ended, 3);
    // The limit covers all three runs on one file together.
    EXPECT_LT(seconds, 20.0);
    EXPECT_LT(run.printed, 20000u) << "the printed listing stops with the file's data";
    EXPECT_GT(run.printed, 0u) << "the file was listed";
    EXPECT_EQ(run.outputs.size(), 1u) << "and converted";
    for (const std::string& output : run.outputs) {
      // The sources are well under a few hundred bytes. An output near this limit would mean that
      // a false length had been taken as an amount of data to write.
      EXPECT_LT(output.size(), 10000u);
      if (check_outputs) {
        EXPECT_TRUE(midicsv_reads(scratch, output));
      }
    }
  }
}
