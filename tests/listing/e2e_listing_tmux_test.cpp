// F2 end to end in a terminal: a Type 1 demonstration file summarised, its
// first screenful listed and left with Esc; then printed to the printer file.
// And a listing's pauses on the terminal: every line up to the pause shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/file_printer.h"
#include "smf/smf_builder.h"
#include "support/tmux_session.h"

namespace {

const std::string BINARY = KORVANE_BINARY;
const std::string DEMO_FILES = (std::filesystem::path(KORVANE_BINARY).parent_path() / "korvane_demo_files").string();

}  // namespace

TEST(EndToEnd, ListingATypeOneFileOnTheScreenAndOnThePrinter) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  if (!std::filesystem::exists(DEMO_FILES)) GTEST_SKIP() << "needs the demonstration file tool at " << DEMO_FILES;
  TempDirectory dir;
  ASSERT_EQ(std::system(("'" + DEMO_FILES + "' '" + dir.path() + "'").c_str()), 0);
  ASSERT_TRUE(dir.exists("BLUES.MID"));
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());

  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();

  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.at_file_list(); })) << tmux.text();
  EXPECT_NE(tmux.row_of(" 1 BLUES"), 0) << tmux.text();

  // The first file is already chosen: Enter opens it.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Send Listing to Printer? N")) << tmux.text();
  EXPECT_NE(tmux.row(3).find("Tk Ch Notes Prog Description"), std::string::npos) << tmux.text();
  EXPECT_NE(tmux.row_of(" 2  1    16   1  Piano Grand Piano"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of(" 4 10"), 0) << "the drum track on channel 10: " << tmux.text();
  EXPECT_NE(tmux.row_of("BLUES     Resolution: 120 ppq"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of("Midi File Type: 1     5 Tracks"), 0) << tmux.text();
  EXPECT_NE(tmux.row(25).find("List Standard Midi File Sequences"), std::string::npos) << tmux.text();

  // N: to the screen, which stops after its first screenful.
  tmux.keys("n");
  ASSERT_TRUE(tmux.wait_for_text(" Track 2")) << tmux.text();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_NE(tmux.row_of(" BLUES   Standard Midi File Type: 1    5 Tracks    Resolution: 120 ppq"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of("Seq/Track Name:  Evening Blues"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of("End of Track Data"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of(" Track Bars: "), 0) << tmux.text();
  EXPECT_EQ(tmux.row_of(" Track 3"), 0) << "the listing waits: " << tmux.text();

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.at_file_list(); })) << tmux.text();
  EXPECT_FALSE(dir.exists(DEFAULT_PRINTOUT)) << "nothing was printed";

  // Once more, to the printer.
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Send Listing to Printer? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.at_file_list() && dir.exists(DEFAULT_PRINTOUT); })) << tmux.text();
  std::string printed;
  ASSERT_TRUE(tmux.wait_for([&] {
    printed = dir.read_file(DEFAULT_PRINTOUT);
    return !printed.empty() && printed.back() == '\f';
  })) << printed;
  const std::string header = " BLUES   Standard Midi File Type: 1    5 Tracks    Resolution: 120 ppq\n";
  EXPECT_EQ(printed.rfind(header, 0), 0u) << printed;
  for (const char* part :
       {"\n Track 1\n\n", "\n Track 5\n\n", "Seq/Track Name:  Voice", "Lyric:           Eve", "\n\n Track Bars: "})
    EXPECT_NE(printed.find(part), std::string::npos) << part << "\n" << printed;

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Select a Function:")) << tmux.text();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Do you want to Exit this Program? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();
  EXPECT_EQ(dir.read_file(DEFAULT_PRINTOUT), printed) << "one listing, written once";
}

namespace {

// The listing line of a note on of channel 1 at a tick in 4/4 at division 96.
std::string note_on_line(int tick) {
  char text[40];
  std::snprintf(text, sizeof text, " %4d.%2d.%2d  Note On:  Ch 1", tick / 384 + 1, tick % 384 / 96 + 1, tick % 96 + 1);
  return text;
}

}  // namespace

// The lines before a pause come in a run that the terminal is told of only
// now and then: at the pause the terminal shows them all, the last one too.
TEST(EndToEnd, AtAScreenListingsPauseTheTerminalShowsEveryLineUpToIt) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  SmfBuilder song(0, 96);
  song.track();
  for (int k = 0; k < 40; ++k) song.note_on(k == 0 ? 0 : 24, 0, 60, 64);
  song.end_of_track();
  dir.write_file("SONG.MID", song.bytes());
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  ASSERT_TRUE(tmux.list_first_file()) << tmux.text();

  // The first pause comes after the fifteenth event line, at tick 14 x 24.
  tmux.keys("n");
  ASSERT_TRUE(tmux.wait_for_text(note_on_line(14 * 24))) << "the last line before the pause: " << tmux.text();
  EXPECT_TRUE(tmux.shows(note_on_line(0))) << tmux.text();
  EXPECT_FALSE(tmux.shows(note_on_line(15 * 24))) << "the listing waits: " << tmux.text();

  // N runs the track to its end.
  tmux.keys("N");
  ASSERT_TRUE(tmux.wait_for_text(" Track Bars: 3 out of 3")) << tmux.text();
  EXPECT_TRUE(tmux.shows(note_on_line(39 * 24))) << "the track's last note: " << tmux.text();
  EXPECT_TRUE(tmux.shows("End of Track")) << tmux.text();
}
