// The length of every real file in seconds through its tempo map, checked
// against mido's MidiFile.length, an independent reader.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>

#include "cli/cli_run.h"
#include "smf/timing.h"
#include "support/corpus.h"
#include "support/test_open_file.h"
#include "support/test_program.h"

namespace {

// One line per file: its path and mido's length, or why mido gives none.
const char* MIDO_LENGTHS =
    "import sys, mido\n"
    "for path in sys.argv[1:]:\n"
    "    try:\n"
    "        m = mido.MidiFile(path)\n"
    "        print(path, 'type2' if m.type == 2 else repr(m.length))\n"
    "    except Exception:\n"
    "        print(path, 'unread')\n";

}  // namespace

TEST(CorpusDuration, EveryRealFileLastsAsLongAsMidoSays) {
  if (const std::string missing = corpus_missing(); !missing.empty()) GTEST_SKIP() << missing;
  const std::filesystem::path REAL = corpus_folder() / "real";
  if (std::system("/usr/bin/python3 -c 'import mido' 2>/dev/null") != 0)
    GTEST_SKIP() << "needs python3-mido (apt-get install python3-mido)";
  TempDirectory dir;
  dir.write_file("lengths.py", std::string(MIDO_LENGTHS));
  std::string command = "/usr/bin/python3 lengths.py";
  for (const auto& e : std::filesystem::directory_iterator(REAL))
    if (e.is_regular_file()) command += " '" + e.path().string() + "'";
  CliRun mido = run_shell(dir.path(), command);
  ASSERT_EQ(mido.exit_code, 0) << mido.err;

  std::istringstream lines(mido.out);
  std::string path, length;
  int compared = 0, type2 = 0, unread = 0;
  PosixFileServices files(REAL);
  while (lines >> path >> length) {
    SCOPED_TRACE(path);
    TestOpenFile own;
    ASSERT_TRUE(own.open_file(files, std::filesystem::path(path).filename().string()));
    const FileTiming timing = file_timing(own.input, own.header);
    if (length == "type2") {
      ++type2;  // mido has no length for patterns played one after another
      EXPECT_GT(timing.seconds, 0);
      continue;
    }
    if (length == "unread") {
      ++unread;
      continue;
    }
    EXPECT_NEAR(timing.seconds, std::stod(length), 0.001);
    ++compared;
  }
  EXPECT_GT(compared, 70) << "the corpus holds 85 real files";
  std::printf("compared %d files with mido; %d of Type 2 and %d that mido cannot read left out\n", compared, type2,
              unread);
}
