/*
 * Drives the console's free functions on a fresh program per test, then checks the screen cells,
 * the window-relative cursor and the attribute byte they leave.
 */
#include "console/platform/text_console.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

TEST(TextConsole, WritesWrapAtTheWindowEdgeAndScrollOnTheLastRow) {
  TestProgram t;
  TextConsole& c = t.p().console;
  console_window(c, 10, 5, 14, 6);
  console_write(c, "abcdefg");
  EXPECT_EQ(t.row(5, 10, 14), "abcde");
  EXPECT_EQ(t.row(6, 10, 14), "fg   ");
  console_write_line(c, "");
  EXPECT_EQ(t.row(5, 10, 14), "fg   ") << "a line break on the last row scrolls the window";
  // Positions count from the window's corner: row 2 here is screen row 6.
  EXPECT_EQ(console_row(c), 2);
  EXPECT_EQ(console_column(c), 1);
}

TEST(TextConsole, BellAndBackspaceAreControls) {
  TestProgram t;
  TextConsole& c = t.p().console;
  // Backspace moves without erasing, so X replaces the a and the b stays.
  console_write(c, "ab\b\bX\a");
  EXPECT_EQ(t.row(1, 1, 3), "Xb ");
  EXPECT_EQ(t.keys.bells(), 1);
  console_write(c, "\b\b\b\b");
  EXPECT_EQ(console_column(c), 1) << "backspace stops at the left edge";
}

TEST(TextConsole, OutOfRangeWindowsAndCursorMovesAreIgnored) {
  TestProgram t;
  TextConsole& c = t.p().console;
  console_window(c, 2, 2, 79, 24);
  console_window(c, 0, 1, 80, 25);
  console_window(c, 10, 10, 5, 12);
  EXPECT_EQ(console_window_bounds(c).left, 2);
  console_goto(c, 5, 5);
  // The window is 78 columns wide, so column 79 is outside it; the whole move is dropped, row
  // included.
  console_goto(c, 79, 1);
  EXPECT_EQ(console_column(c), 5);
  EXPECT_EQ(console_row(c), 5);
}

TEST(TextConsole, ColourRules) {
  TestProgram t;
  TextConsole& c = t.p().console;
  console_set_attribute(c, 0x17);
  // 142 is 128 + 14: the high bit and the low digit change, background 1 stays, giving 0x9E.
  console_set_colour(c, 142);
  EXPECT_EQ(console_attribute(c), 0x9E);
  console_set_colour(c, 10);
  EXPECT_EQ(console_attribute(c), 0x1A);
  console_dim(c);
  EXPECT_EQ(console_attribute(c), 0x12);
  // Restores the bit that dimming cleared, 0x12 to 0x1A, so only the background digit differs
  // below.
  console_brighten(c);
  console_set_background(c, 7);
  EXPECT_EQ(console_attribute(c), 0x7A);
}
