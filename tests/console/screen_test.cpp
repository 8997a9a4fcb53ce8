/*
 * Checks the screen helpers and key prompts against a simulated console: colour mapping by video
 * mode, the status line, absolute writes, clearing and key folding. The tests set the toolkit up
 * with start before using it, then read the result back from the cells, the attribute, the cursor
 * or the last key. Helpers that draw outside the current window are also checked for putting
 * window, cursor and attribute back.
 */
#include <gtest/gtest.h>

#include "support/test_console.h"

namespace {

void start(TestConsole& t) {
  init_toolkit(t.screen);
  setup_screen(t.screen);
}

}  // namespace

TEST(ScreenSetup, MonochromeScreenMapsColours) {
  TestConsole t(7);
  start(t);
  Console& screen = t.screen;
  EXPECT_FALSE(screen.toolkit.colour_screen);
  EXPECT_EQ(screen.toolkit.screen_segment, 0xB000);
  struct Case {
    uint8_t colour, foreground;
    bool blink;
  };
  // On a monochrome screen the colours reduce to two intensities, 7 and 15, and blink survives the
  // mapping: 142 is 128 + 14, so the blink bit stays and 14 becomes 15.
  for (Case c : {Case{10, 15, false}, Case{2, 7, false}, Case{142, 15, true}, Case{7, 7, false}}) {
    set_colour(screen, c.colour);
    EXPECT_EQ(console_attribute(screen.text) & 0x0F, c.foreground) << int(c.colour);
    EXPECT_EQ((console_attribute(screen.text) & 0x80) != 0, c.blink) << int(c.colour);
  }
}

TEST(ScreenSetup, ColourScreenAndFortyColumnModes) {
  TestConsole colour(3);
  start(colour);
  EXPECT_TRUE(colour.toolkit.colour_screen);
  EXPECT_EQ(colour.toolkit.screen_segment, 0xB800);
  TestConsole forty(1);
  start(forty);
  EXPECT_EQ(console_mode(forty.text), 3) << "a 40-column colour start switches to mode 3";
  set_colour(colour.screen, 142);
  set_colour(colour.screen, 10);
  EXPECT_EQ(console_attribute(colour.text) & 0x8F, 10) << "the second call clears the blink bit";
}

TEST(StatusLine, WritesPrefixTextAndGreyRestAndPutsEverythingBack) {
  TestConsole t;
  start(t);
  Console& screen = t.screen;
  open_work_window(screen);
  console_set_attribute(screen.text, 0x1A);
  go_to(screen, 7, 4);
  show_status(screen, "List Standard Midi File Sequences");
  // The prefix takes columns 1 to 20 and the 33 characters of text columns 21 to 53, which leaves
  // 27 blanks up to column 80. The attributes below are read at these borders.
  EXPECT_EQ(t.row(25), std::string(" Press ESC to Exit  List Standard Midi File Sequences") + std::string(27, ' '));
  EXPECT_EQ(t.attribute(1, 25), 0x70);
  EXPECT_EQ(t.attribute(20, 25), 0x70);
  EXPECT_EQ(t.attribute(21, 25), 0x75);
  EXPECT_EQ(t.attribute(53, 25), 0x75);
  EXPECT_EQ(t.attribute(80, 25) & 0xF0, 0x70);
  EXPECT_EQ(console_window_bounds(screen.text).left, 2);
  EXPECT_EQ(console_column(screen.text), 7);
  EXPECT_EQ(console_row(screen.text), 4);
  EXPECT_EQ(console_attribute(screen.text), 0x1A);
}

TEST(StatusLine, MonochromeKeepsBlack) {
  TestConsole t(7);
  start(t);
  show_status(t.screen, "X");
  EXPECT_EQ(t.attribute(21, 25), 0x70);
}

TEST(WriteAt, WritesAbsoluteAndRestoresTheWindowPosition) {
  TestConsole t;
  start(t);
  Console& screen = t.screen;
  open_work_window(screen);
  go_to(screen, 3, 5);
  write_at(screen, 2, 25, 0, 7, "Press any key to Continue");
  EXPECT_EQ(t.row(25, 2, 26), "Press any key to Continue");
  EXPECT_EQ(t.attribute(2, 25), 0x70);
  EXPECT_EQ(console_column(screen.text), 3);
  EXPECT_EQ(console_row(screen.text), 5);
}

TEST(ClearRowsBelow, BlanksFromTheCursorRowDown) {
  TestConsole t;
  start(t);
  Console& screen = t.screen;
  open_work_window(screen);
  for (int r = 1; r <= 23; ++r) {
    go_to(screen, 1, r);
    write(screen, "xxxx");
  }
  // The cursor stands in column 3, yet the cells from the window's first column on are expected
  // blank: the cursor's row is cleared whole, not from the cursor onward.
  go_to(screen, 3, 9);
  clear_rows_below(screen);
  EXPECT_EQ(t.row(9, 2, 5), "xxxx") << "row 9 of the window is screen row 10";
  EXPECT_EQ(t.row(10, 2, 5), "    ");
  EXPECT_EQ(t.row(24, 2, 5), "    ");
  EXPECT_EQ(console_column(screen.text), 3);
  EXPECT_EQ(console_row(screen.text), 9);
}

TEST(Keys, FoldingAndCase) {
  struct Case {
    std::string keys;
    bool folded;
    uint8_t code;
    bool extended;
  };
  // Folding adds 112 to the extended codes 59 and 15, giving 171 and 127, but leaves 120 as it is.
  // A folded 15 and a plain 0x7F therefore share the code 127, and extended_key alone tells them
  // apart.
  const Case cases[] = {
      {function_key(1), true, 171, true}, {function_key(1), false, 59, true},
      {scan_key(120), true, 120, true},   {"x", true, 'X', false},
      {scan_key(15), true, 127, true},    {"\x7f", true, 127, false},
  };
  for (const Case& c : cases) {
    TestConsole t;
    start(t);
    t.keys.type(c.keys);
    if (c.folded) {
      get_folded_key(t.screen);
    } else {
      get_key(t.screen);
    }
    EXPECT_EQ(t.toolkit.last_key, c.code);
    EXPECT_EQ(t.toolkit.extended_key, c.extended);
  }
}

TEST(YesNo, AsksUntilAnAnswer) {
  TestConsole t;
  start(t);
  Console& screen = t.screen;
  t.keys.type("a\ry");
  go_to(screen, 1, 1);
  ask_yes_no(screen);
  EXPECT_EQ(screen.toolkit.last_key, 'Y');
  EXPECT_EQ(t.row(1, 1, 2), "Y ");
  EXPECT_EQ(t.keys.bells(), 0) << "ignored keys make no sound";
}

TEST(YesNo, DefaultTakesEnterAndEscEchoesN) {
  struct Case {
    std::string key;
    uint8_t last_key;
  };
  // Esc shows the same N as Enter does but stays 27 in last_key, so a caller can still tell
  // leaving from answering no.
  for (const Case& c : {Case{"\r", 'N'}, Case{"\x1b", 27}, Case{"y", 'Y'}}) {
    TestConsole t;
    start(t);
    go_to(t.screen, 1, 1);
    t.keys.type(c.key);
    ask_yes_no_default(t.screen, 'N');
    EXPECT_EQ(t.toolkit.last_key, c.last_key);
    EXPECT_EQ(t.row(1, 1, 2), c.key == "y" ? "Y " : "N ");
    EXPECT_EQ(console_column(t.text), 2);
  }
}

TEST(Beep, RingsTheBellWithoutAPause) {
  TestConsole t;
  start(t);
  int bells = t.keys.bells();
  uint64_t now = t.keys.now_ms();
  beep(t.screen);
  EXPECT_EQ(t.keys.bells(), bells + 1);
  EXPECT_TRUE(t.keys.tones().empty());
  EXPECT_EQ(t.keys.now_ms(), now);
}

TEST(Keys, TypeaheadIsReadByTheNextPrompt) {
  TestConsole t;
  start(t);
  // The key is due at time 0, so it is already waiting when the prompt starts; a prompt that
  // dropped waiting keys would run the script dry.
  t.keys.type_at(0, "n");
  ask_yes_no(t.screen);
  EXPECT_EQ(t.toolkit.last_key, 'N');
}
