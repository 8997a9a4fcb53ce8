// The tests of the shared corpus, run by this very test program with
// KORVANE_CORPUS naming a folder that does not hold it: each one skips, and
// says which folder it looked in and how to name another.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

// Every test that reads the corpus, and none of this file.
const char* const CORPUS_TESTS =
    "*Corpus*:MergeTracksTest.ATempoTrackOfARealFileIsMerged-CorpusFolder.*:FuzzCorpusReplay.*:FuzzCorpusRepair.*";

// gtest's mark of a skipped test, kept out of the assertions' own text: a
// failure message that quoted it would make ctest take this test for skipped.
const std::string SKIPPED_MARK = std::string("[  SKIPPED") + " ] ";

int count_of(const std::string& text, const std::string& part) {
  int count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The child's output for a failure message, without the marks that would make
// ctest take this test for a skipped one.
std::string shown(std::string output) {
  for (size_t at = output.find(SKIPPED_MARK); at != std::string::npos; at = output.find(SKIPPED_MARK, at))
    output.replace(at, SKIPPED_MARK.size(), "[ skipped ] ");
  return output;
}

}  // namespace

TEST(CorpusFolder, EveryCorpusTestSkipsNamingTheFolderItLookedIn) {
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  TempDirectory dir;
  struct Case {
    std::string named;   // KORVANE_CORPUS
    std::string folder;  // where the tests look
  };
  const Case cases[] = {
      {dir.path() + "/empty", dir.path() + "/empty"},
      {"no/such/../corpus", std::string(KORVANE_SOURCE_DIR) + "/no/corpus"},  // from the source folder
  };
  std::filesystem::create_directory(dir.path() + "/empty");
  for (const Case& c : cases) {
    CliRun run =
        run_shell(dir.path(), "KORVANE_CORPUS='" + c.named + "' '" + self + "' --gtest_filter='" + CORPUS_TESTS + "'");
    EXPECT_EQ(run.exit_code, 0) << shown(run.out);
    const int ran = count_of(run.out, "[ RUN      ]");
    EXPECT_GE(ran, 11) << shown(run.out);
    EXPECT_EQ(count_of(run.out, SKIPPED_MARK), 2 * ran + 1) << shown(run.out);  // each, the total, the list
    EXPECT_EQ(count_of(run.out, "Skipped\nneeds the corpus at " + c.folder + " (set KORVANE_CORPUS)\n"), ran)
        << shown(run.out);
  }
}
