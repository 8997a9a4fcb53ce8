// Lyrics, rolls and maps over the shared corpus: the lyrics of every real file
// agree with mido's Lyric or Text events, every roll is well-formed XML with
// a note rect for each note, every map fits 80 columns; and every file of the
// corpus, real or malformed, and cuts of each are read, drawn and mapped
// without harm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "cli/cli_run.h"
#include "pictures/measure_map.h"
#include "pictures/piano_roll.h"
#include "support/corpus.h"
#include "support/test_program.h"
#include "words/lyrics.h"

namespace {

std::string mido_missing() {
  if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) return "needs python3-mido";
  return "";
}

std::string real_files() {
  std::string names;
  for (const auto& e : std::filesystem::directory_iterator(corpus_folder() / "real"))
    if (e.is_regular_file()) names += " " + quoted(e.path().string());
  return names;
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string same(std::string_view text) { return std::string(text); }

}  // namespace

TEST(CorpusWords, EveryRealFilesLyricsAgreeWithMido) {
  if (const std::string missing = corpus_missing(); !missing.empty()) GTEST_SKIP() << missing;
  if (const std::string missing = mido_missing(); !missing.empty()) GTEST_SKIP() << missing;
  TempDirectory dir;
  CliRun run = run_shell(dir.path(), "/usr/bin/python3 " + quoted(KORVANE_SOURCE_DIR "/tests/words/check_lyrics.py") +
                                         " " + korvane_binary() + real_files());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::printf("%s", run.out.c_str());
}

TEST(CorpusPictures, EveryRealFilesRollIsWellFormedWithARectForEachNote) {
  if (const std::string missing = corpus_missing(); !missing.empty()) GTEST_SKIP() << missing;
  if (const std::string missing = mido_missing(); !missing.empty()) GTEST_SKIP() << missing;
  TempDirectory dir;
  CliRun run = run_shell(dir.path(), "/usr/bin/python3 " + quoted(KORVANE_SOURCE_DIR "/tests/pictures/check_rolls.py") +
                                         " " + korvane_binary() + " " + quoted(dir.path()) + real_files());
  EXPECT_EQ(run.exit_code, 0) << run.out << run.err;
  std::printf("%s", run.out.c_str());
}

TEST(CorpusPictures, EveryRealFilesMapFitsEightyColumns) {
  if (const std::string missing = corpus_missing(); !missing.empty()) GTEST_SKIP() << missing;
  TempDirectory dir;
  CliRun run = run_shell(dir.path(), "LC_ALL=C.UTF-8 " + korvane_binary() + " info --map" + real_files());
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // A map runs from its title line to the next file's path, or the end.
  size_t maps = 0;
  bool in_map = false;
  size_t start = 0;
  for (size_t end; (end = run.out.find('\n', start)) != std::string::npos; start = end + 1) {
    const std::string line = run.out.substr(start, end - start);
    if (line.find(" by measure") != std::string::npos) {
      ++maps;
      in_map = true;
    } else if (line.empty() || line[0] == '/') {
      in_map = false;
    }
    if (!in_map) continue;
    size_t columns = 0;
    for (size_t i = 0; i < line.size(); ++columns) {
      const size_t length = utf8_sequence_length(std::string_view(line).substr(i));
      i += length == 0 ? 1 : length;
    }
    EXPECT_LE(columns, 80u) << line;
  }
  EXPECT_GT(maps, 80u) << "the corpus holds 85 real files";
}

// Under the sanitizers this is the proof that no file, however damaged or cut, reads or draws out of bounds.
TEST(CorpusPictures, EveryFileAndItsCutsAreReadDrawnAndMappedWithoutHarm) {
  if (const std::string missing = corpus_missing(); !missing.empty()) GTEST_SKIP() << missing;
  size_t files = 0;
  for (const char* folder : {"real", "edge"}) {
    for (const auto& e : std::filesystem::directory_iterator(corpus_folder() / folder)) {
      if (!e.is_regular_file() || e.path().filename() == "MANIFEST.tsv") continue;
      SCOPED_TRACE(e.path().string());
      const std::vector<uint8_t> bytes = bytes_of(e.path());
      ++files;
      for (size_t cut : {bytes.size(), bytes.size() * 3 / 4, bytes.size() / 2, bytes.size() / 5, size_t{40}, size_t{22},
                         size_t{14}, size_t{13}}) {
        if (cut > bytes.size()) continue;
        Song song;
        if (!read_song(std::span(bytes.data(), cut), song)) continue;
        const SongWords words = song_words(song);
        for (const WordLine& line : word_lines(words)) EXPECT_GE(line.seconds, 0);
        guess_text_charset(words);
        // The rolls of the largest files are drawn by the test above; cuts keep this one quick.
        if (cut < bytes.size() || bytes.size() < (1u << 18)) {
          const PianoRoll roll = draw_piano_roll(song, "cut", 20u << 20, same);
          EXPECT_LE(roll.notes_drawn, song.notes.size());
        }
        const std::string map = measure_map_text(measure_map(song, 80, same), true);
        EXPECT_FALSE(map.empty());
      }
    }
  }
  EXPECT_GT(files, 150u);
}
