// The terminal device in the real program, in tmux: a key typed during a long
// printed listing stops it, and a terminal of 24 rows shows the screen without
// its title bar, following resizes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>

#include "platform/file_printer.h"
#include "smf/smf_builder.h"
#include "support/tmux_session.h"

namespace {

const std::string BINARY = KORVANE_BINARY;

}  // namespace

TEST(EndToEnd, EscTypedDuringALongPrintedListingStopsIt) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  // A Type 0 file of 24 million events: its listing of 1080 MB runs for a good while even at full speed (about
  // 2 GB a second), well past the time an Esc takes to go out, to be told from a longer key and to be seen.
  const Bytes note = hex_bytes("00 90 3C 40 60 80 3C 00");
  constexpr int NOTES = 12000000;
  Bytes notes;
  notes.reserve(note.size() * NOTES);
  for (int i = 0; i < NOTES; ++i) notes.insert(notes.end(), note.begin(), note.end());
  dir.write_file("LONG.MID", SmfBuilder(0, 96).track().raw(notes).end_of_track().bytes());
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  ASSERT_TRUE(tmux.list_first_file(60000)) << tmux.text();
  tmux.keys("y");
  // Its size alone, so that the Esc goes out as soon as the printing starts.
  const std::filesystem::path printout = std::filesystem::path(dir.path()) / DEFAULT_PRINTOUT;
  auto printing = [&] {
    std::error_code error;
    return std::filesystem::file_size(printout, error) > 0 && !error;
  };
  ASSERT_TRUE(tmux.wait_for(printing, 60000)) << "printing";
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.at_file_list(); }, 60000)) << tmux.text();
  std::string printed = dir.read_file(DEFAULT_PRINTOUT);
  ASSERT_FALSE(printed.empty());
  EXPECT_EQ(printed.back(), '\f') << "the listing is closed";
  EXPECT_EQ(printed.find("End of Track"), std::string::npos) << "but ends where Esc stopped it";
  EXPECT_LT(printed.size(), 540000000u) << "a part of the listing, whose whole is 1080 MB";
}

TEST(EndToEnd, OnTwentyFourRowsTheScreenGoesUpARowWithoutItsTitleBarAndFollowsResizes) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'", 24);
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  const std::string title = "  Vantrell Korvane Utility  1.0.1.";
  auto menu_at = [&](int select_row, int status_row) {
    return tmux.row_of("Select a Function:") == select_row &&
           tmux.row(status_row).rfind(" Press ESC to Exit", 0) == 0 && tmux.row(1).rfind(title, 0) == std::string::npos;
  };
  int select_row = tmux.row_of("Select a Function:");
  ASSERT_NE(select_row, 0) << tmux.text();
  EXPECT_TRUE(menu_at(select_row, 24)) << tmux.text();
  EXPECT_EQ(tmux.row_of("Vantrell Korvane Utility"), 0) << "no title bar: " << tmux.text();
  EXPECT_EQ(tmux.row(1).rfind("▌", 0), 0u) << "the work window's frame on the first row: " << tmux.text();

  tmux.tmux("resize-window -x 80 -y 25");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.row(1).rfind(title, 0) == 0; })) << tmux.text();
  EXPECT_EQ(tmux.row_of("Select a Function:"), select_row + 1) << tmux.text();
  EXPECT_EQ(tmux.row(25).rfind(" Press ESC to Exit", 0), 0u) << tmux.text();

  tmux.tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.row_of("Vantrell Korvane Utility") == 0; })) << tmux.text();
  EXPECT_TRUE(menu_at(select_row, 24)) << tmux.text();

  tmux.tmux("resize-window -x 80 -y 23");
  EXPECT_TRUE(tmux.wait_for_text("80 columns and 24 rows")) << "too small: " << tmux.text();
  tmux.tmux("resize-window -x 80 -y 24");
  ASSERT_TRUE(tmux.wait_for([&] { return tmux.row_of("Select a Function:") == select_row; })) << tmux.text();

  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Do you want to Exit this Program? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();
  EXPECT_NE(tmux.row_of("╔══"), 0) << "the exit screen stays: " << tmux.text();
}
