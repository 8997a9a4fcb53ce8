// The file selection and the setup screens of the real program, in a tmux
// pane of 80 x 25, typed at as a user would.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "smf/smf_builder.h"
#include "support/tmux_session.h"

namespace {

// The path comes from the build as a macro. The tests put it in single quotes in their command
// line, so a blank in the path does not split it.
const std::string BINARY = KORVANE_BINARY;

// Starts the program in the folder and passes the title and information screens.
bool reach_main_menu(const TmuxSession& tmux) {
  // The order matters: to_main_menu is tried only once the title text has appeared, and a title
  // that does not come gives false without it.
  return tmux.wait_for_text("Vantrell Korvane Utility Software") && tmux.to_main_menu();
}

// The work window's part of a pane row: after the left half block (3 bytes in UTF-8).
std::string window_part(const std::string& row) { return row.size() > 3 ? row.substr(3) : std::string(); }

// Existence is asked first, so a missing file gives false and is not read.
bool file_there(const TempDirectory& dir, const std::string& name, size_t size) {
  return dir.exists(name) && dir.read_file(name).size() == size;
}

}  // namespace

TEST(EndToEndSelection, MixedCaseAndLongNamesAreListedSortedAndAChosenOneOpens) {
  // The skip returns from the test at once, so a machine without tmux reports it as skipped and
  // not as failed.
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  Bytes song = SmfBuilder(1, 96)
                   .track()
                   .tempo(0, 500000)
                   .end_of_track()
                   .track()
                   .note_on(0, 0, 60, 64)
                   .note_off(96, 0, 60)
                   .end_of_track()
                   .bytes();
  dir.write_file("song.mid", song);
  dir.write_file("Beat.Mid", song);
  // A Type 2 file shows its header line for 3 seconds and is not worked on.
  dir.write_file("my long song name.mid", SmfBuilder(2, 120).track().end_of_track().bytes());
  dir.write_file("ZZTOP.MID", song);
  dir.write_file("readme.txt", "not listed");
  // The UTF-8 locale matters to the checks below: window_part cuts off exactly three bytes, the
  // length of the half block in that encoding.
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(reach_main_menu(tmux)) << tmux.text();

  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for_text(" S T A N D A R D   M I D I   F I L E S")) << tmux.text();
  ASSERT_TRUE(tmux.wait_for_text(" Select A File: ")) << tmux.text();
  // Pane row 5 is row 4 of the work window, the first one with names. The columns are 15 wide, so
  // the four names, numbered in sorted order, start at 3, 18, 33 and 48, counted from 0.
  std::string names = window_part(tmux.row(5));
  EXPECT_EQ(names.find(" 1 BEAT"), 3u) << tmux.text();
  EXPECT_EQ(names.find(" 2 MYLONG~1"), 18u) << tmux.text();
  EXPECT_EQ(names.find(" 3 SONG"), 33u) << tmux.text();
  EXPECT_EQ(names.find(" 4 ZZTOP"), 48u) << tmux.text();
  EXPECT_FALSE(tmux.shows("README")) << tmux.text();
  EXPECT_TRUE(tmux.shows("List Standard Midi File Sequences"));

  // The long-named file is opened under its alias.
  tmux.keys("-l 2");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.wait_for_text(" Standard Midi File Type: 2    1 Tracks    Resolution: 120 ppq")) << tmux.text();

  // After a key the list is back, and a Type 1 file goes on to the file job.
  tmux.keys("Space");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.row_of(" Select A File: 2") != 0; })) << tmux.text();
  // The 3 has to take the place of the offered 2. Added behind it, it would make 23, which is
  // above the four files listed, and the printer question would not come.
  tmux.keys("-l 3");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.wait_for_text("Send Listing to Printer?")) << tmux.text();
  EXPECT_TRUE(tmux.shows("SONG")) << tmux.text();
}

TEST(EndToEndSelection, TheFilterFormTurnsAFilterOverAndEscWritesTheFile) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(reach_main_menu(tmux)) << tmux.text();

  tmux.keys("F5");
  ASSERT_TRUE(tmux.wait_for_text("S E T U P   M E N U")) << tmux.text();
  tmux.keys("F1");
  ASSERT_TRUE(tmux.wait_for_text("S E T   M I D I   F I L T E R S")) << tmux.text();
  ASSERT_TRUE(tmux.wait_for_text("Enter Filter Number to Change (1-16): ")) << tmux.text();
  // The row is kept for a second look at the same filter after the change. A 0 means the text was
  // not found, so there would be no row to read.
  int row = tmux.row_of("7) Other Controllers");
  ASSERT_NE(row, 0) << tmux.text();
  EXPECT_NE(tmux.row(row).find("FILTERED"), std::string::npos) << tmux.text();
  // With no file there yet, the one found after Esc must have been written by this visit.
  EXPECT_FALSE(dir.exists("MidFiltr.CFG"));

  tmux.keys("-l 7");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.wait_for([&] { return tmux.row(row).find("Allowed ") != std::string::npos; })) << tmux.text();
  tmux.keys("Escape");
  // The file is looked for only when the menu is back, since the key is handled by another process
  // and the write takes its own time.
  ASSERT_TRUE(tmux.wait_for_text("S E T U P   M E N U")) << tmux.text();
  ASSERT_TRUE(dir.exists("MidFiltr.CFG"));
  std::string expected;
  // Filter 7 went from FILTERED to Allowed, so now all 16 lines read Allow, each ended by CR and
  // LF.
  for (int k = 1; k <= 16; ++k) expected += "Allow " + std::to_string(k) + "\r\n";
  EXPECT_EQ(dir.read_file("MidFiltr.CFG"), expected);
}

TEST(EndToEndSelection, TheDrumEditorBuildsAMapAndSavesIt) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(reach_main_menu(tmux)) << tmux.text();

  tmux.keys("F5");
  ASSERT_TRUE(tmux.wait_for_text("S E T U P   M E N U")) << tmux.text();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for_text("Enter Drum Conversion File Name: ")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Press ENTER to start a new file"));
  tmux.keys("-l kit");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Midi Note:")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Enter Midi Note Values for Conversions"));

  // Across two columns to note 38 and map it to 40.
  tmux.keys("Tab");
  tmux.keys("Tab");
  tmux.keys("-l 40");
  tmux.keys("Enter");
  EXPECT_TRUE(tmux.wait_for([&] { return tmux.row_of(" 38: 40") != 0; })) << tmux.text();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Do you want to save these settings? ")) << tmux.text();
  tmux.keys("-l y");
  ASSERT_TRUE(tmux.wait_for_text("Enter Drum Conversion File Name: KIT")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Enter Description: ")) << tmux.text();
  // The inner quotes keep the blank, so the description is typed as one literal text.
  tmux.keys("-l 'Rock kit'");
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("S E T U P   M E N U")) << tmux.text();

  // The size is 80 bytes up to and including the 1A mark, then one byte for each of the 128 notes:
  // 80 + 128 = 208. It is asserted because the checks below read up to index 207.
  ASSERT_TRUE(file_there(dir, "KIT.DRM", 208)) << tmux.text();
  std::string bytes = dir.read_file("KIT.DRM");
  EXPECT_EQ(bytes.substr(0, 9), "ROCK KIT ");
  EXPECT_EQ(bytes[79], '\x1A');
  // A note that was not edited maps to itself, so the byte at 80 + 38 = 118 is the single one that
  // differs from its note number.
  for (int n = 0; n < 128; ++n) EXPECT_EQ(static_cast<uint8_t>(bytes[80 + n]), n == 38 ? 40 : n) << n;
}
