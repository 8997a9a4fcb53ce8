/*
 * Checks the progress text by itself and then the line that draws it, with a clock and a writer
 * supplied by the test, so no time passes and no terminal is needed.
 */
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <string>

TEST(CliProgress, TheLineCountsRatesAndNamesTheFileAtHand) {
  EXPECT_EQ(progress_text(12, 2000, 0.5, "a/b.mid", 79), "12/2000 files, 24 files/s, a/b.mid");
  // With no time elapsed the rate is 0, with no division by zero, and an empty name leaves out its
  // comma.
  EXPECT_EQ(progress_text(0, 3, 0, "", 79), "0/3 files, 0 files/s");
  std::string long_path(200, 'x');
  long_path += "/end.mid";
  std::string cut = progress_text(5, 10, 1, long_path, 40);
  EXPECT_EQ(cut.size(), 40u);
  EXPECT_EQ(cut.rfind("5/10 files, 5 files/s, ...", 0), 0u) << cut;
  EXPECT_EQ(cut.substr(cut.size() - 8), "/end.mid") << "the end of the path is kept";
  std::string accented;
  for (int i = 0; i < 100; ++i) accented += "\xC3\xA9";  // é
  // The fixed part takes 26 bytes. Width 40 leaves 14, seven whole characters; width 41 leaves 15,
  // so one byte must stay unused.
  for (size_t width : {40u, 41u}) {
    std::string tail = progress_text(5, 10, 1, accented, width).substr(26);  // after "5/10 files, 5 files/s, ..."
    EXPECT_EQ(tail.size() % 2, 0u) << "a cut never splits a character: " << width;
    EXPECT_EQ(static_cast<unsigned char>(tail[0]), 0xC3u) << width;
  }
}

TEST(CliProgress, DrawsOnlyOnATerminalAndClearsItself) {
  double clock = 0;
  for (bool shown : {false, true}) {
    std::string written;
    ProgressLine line(
        shown, 2, [&](std::string_view s) { written += s; }, [&] { return clock; });
    line.file_started("a\x1b.mid");
    clock = 1;
    line.file_finished();
    line.clear();
    line.clear();
    if (!shown) {
      EXPECT_EQ(written, "");
      continue;
    }
    // Neither the finish nor the second clear adds anything.
    EXPECT_EQ(written, "\r\x1b[K0/2 files, 0 files/s, 'a'$'\\033''.mid'\r\x1b[K")
        << "a control code of a path never reaches the terminal, and one clear is enough";
  }
}
