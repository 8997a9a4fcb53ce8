// Replays the saved fuzz corpus through the fuzz target's own walk, so every
// input that once found new code runs again under the sanitizers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/smf_describe_drive.h"
#include "support/smf_reader_drive.h"
#include "support/test_program.h"

namespace {

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "fuzz" / "corpus" / "smf_reader";
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

TEST(FuzzCorpusReplay, EveryInputIsReadToItsEnd) {
  std::vector<std::filesystem::path> files = corpus_files();
  ASSERT_FALSE(files.empty()) << "the corpus is kept in fuzz/corpus/smf_reader";
  int passed_header = 0;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    DriveRecords records;
    DriveResult result =
        drive_smf_bytes(records, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), DriveLimits{32, 20000});
    // The same bytes described event by event, as the scans and the listing do.
    TestProgram t;
    t.dir.write_file("FUZZ.MID", bytes);
    DriveResult described;
    int code = run_until_end(t.p(), [&] { described = drive_smf_file(t.p(), "FUZZ.MID", DriveLimits{32, 20000}); });
    EXPECT_EQ(code, -1) << "no file error comes from reading a file that exists";
    EXPECT_EQ(described.header_passed, result.header_passed);
    if (result.header_passed) ++passed_header;
  }
  EXPECT_GT(passed_header, 0);
}

}  // namespace
