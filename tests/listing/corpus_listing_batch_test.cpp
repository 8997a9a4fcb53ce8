// Every file of the shared corpus listed by the real program in one run fed
// by a pipe: each to the screen (a key at every pause) and each to the
// printer. The run must end normally, and the printer must hold one complete
// listing (ended by its form feed) per file of format 0 or 1.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/test_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path CORPUS = corpus_folder();

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

uint32_t word_at(const std::string& bytes, size_t at, bool big_endian) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t byte = static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    value |= byte << (big_endian ? 8 * (3 - i) : 8 * i);
  }
  return value;
}

// The Standard MIDI File of a RIFF "RMID" file is its "data" chunk; any other file is its own.
std::string midi_file_inside(const std::string& bytes) {
  if (bytes.size() < 12 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "RMID") != 0) return bytes;
  for (size_t at = 12; at + 8 <= bytes.size();) {
    uint32_t length = word_at(bytes, at + 4, false);
    if (bytes.compare(at, 4, "data") == 0) return bytes.substr(at + 8, length);
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  return "";
}

// The file job lists files whose header chunk ("MThd", 6 bytes, or more
// within the file) holds format 0 or 1.
bool listed(const std::string& file) {
  std::string bytes = midi_file_inside(file);
  if (bytes.size() < 14 || bytes.compare(0, 4, "MThd") != 0) return false;
  uint32_t length = word_at(bytes, 4, true);
  if (length < 6 || (length > 6 && 8 + static_cast<uint64_t>(length) > bytes.size())) return false;
  int format = static_cast<uint8_t>(bytes[8]) << 8 | static_cast<uint8_t>(bytes[9]);
  return format == 0 || format == 1;
}

// The keys that pick file n: clear the number field, type n, Enter.
std::string pick(int n) { return std::string("\x7f") + std::to_string(n) + "\r"; }

}  // namespace

TEST(CorpusListingBatch, EveryFileIsListedOnTheScreenAndThePrinterInOneRun) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  TempDirectory dir;
  std::vector<fs::path> sources;
  for (const auto& entry : fs::recursive_directory_iterator(CORPUS))
    if (entry.is_regular_file() && entry.path().extension() == ".MID") sources.push_back(entry.path());
  std::sort(sources.begin(), sources.end());
  ASSERT_LE(sources.size(), 450u);
  int expected_listings = 0;
  for (size_t i = 0; i < sources.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "C%03zu.MID", i + 1);
    std::string bytes = read_bytes(sources[i]);
    dir.write_file(name, bytes);
    if (listed(bytes)) ++expected_listings;
  }

  // N answers the printer question and, at each pause, lists the rest of the
  // track; spare Ns reach the number prompt, which refuses them.
  std::string keys = " 2";
  for (size_t n = 1; n <= sources.size(); ++n) keys += pick(static_cast<int>(n)) + std::string(150, 'N');
  for (size_t n = 1; n <= sources.size(); ++n) keys += pick(static_cast<int>(n)) + "YNN";
  keys += "\x1b\x1bY";
  dir.write_file("keys", keys);

  auto started = std::chrono::steady_clock::now();
  std::string command =
      "cd '" + dir.path() + "' && '" + KORVANE_BINARY + "' --printer=printout.txt < keys > screen.log 2> errors.log";
  int status = std::system(command.c_str());
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();

  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read_file("errors.log");
  EXPECT_LT(seconds, 120.0);
  // Texts of the files may hold form feeds of their own: a listing's end is
  // the form feed that the next listing's header, or the end, follows.
  std::string printed = dir.read_file("printout.txt");
  int headers = 0, ends = 0;
  // An SMPTE file's header line says "Type: " alone, to leave room for its frame words.
  for (const char* header : {"   Standard Midi File Type: ", "   Type: "})
    for (size_t at = 0; (at = printed.find(header, at)) != std::string::npos; ++at) ++headers;
  for (size_t at = 0; (at = printed.find('\f', at)) != std::string::npos; ++at)
    if (at + 1 == printed.size() || printed.compare(at + 1, 2, " C") == 0) ++ends;
  EXPECT_EQ(headers, expected_listings) << "one printed listing per file of format 0 or 1";
  EXPECT_EQ(ends, expected_listings) << "each printed to its end";
}
