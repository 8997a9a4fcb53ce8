// Replays the whole-file-job fuzz corpus, and every crash it once found, under
// the sanitizers: each input is listed on the screen and the printer and
// converted, and every run must end through the program's own paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "support/file_job_driver.h"

namespace {

std::vector<std::filesystem::path> inputs_in(const std::string& folder) {
  std::vector<std::filesystem::path> files;
  std::filesystem::path dir = std::filesystem::path(KORVANE_SOURCE_DIR) / "fuzz" / folder;
  if (!std::filesystem::is_directory(dir)) return files;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

std::string contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(FileJobFuzzReplay, EveryInputIsListedAndConvertedToTheEnd) {
  std::vector<std::filesystem::path> files = inputs_in("corpus/file_job");
  std::vector<std::filesystem::path> crashes = inputs_in("crashes/file_job");
  files.insert(files.end(), crashes.begin(), crashes.end());
  ASSERT_FALSE(files.empty()) << "the corpus is kept in fuzz/corpus/file_job";
  size_t printed = 0, written = 0;
  for (const std::filesystem::path& path : files) {
    SCOPED_TRACE(path.filename().string());
    std::string bytes = contents(path);
    FileJobRun run = drive_file_job(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
    EXPECT_EQ(run.exits + run.scripts_ended, 3);
    printed += run.printed;
    written += run.written;
  }
  EXPECT_GT(printed, 0u) << "some inputs are real files that get listed";
  EXPECT_GT(written, 0u) << "and converted";
}

}  // namespace
