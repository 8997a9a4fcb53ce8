/*
 * Drives the information screen and the setup menu with scripted keys and checks the cells,
 * attributes and last key they leave behind. A test opens the screen, queues its keys and then
 * calls the screen's function, in that order, because the call does not return until it has read
 * the keys it needs. A script that runs out throws ScriptExhausted, which some tests use to stop
 * with a message still showing. Time is the scripted console's own clock, so the pause can be
 * checked to the millisecond.
 */
#include "shell/information.h"

#include <gtest/gtest.h>

#include <string>

#include "support/test_program.h"

namespace {

void open_screen(TestProgram& t) {
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  open_work_window(t.p().screen);
}

// Turns work window positions into screen positions: the window starts at column 2, row 2, so 1 is
// added to both. Window row 3, columns 31 to 49, is screen row 4, columns 32 to 50.
std::string window_row(const TestProgram& t, int row, int first, int last) {
  return t.row(row + 1, first + 1, last + 1);
}

// The text stands at that place of the work window.
::testing::AssertionResult shown_at(const TestProgram& t, int column, int row, const std::string& text) {
  // The last column is included, hence the - 1: a text of 37 characters at column 22 is read up to
  // column 58.
  std::string there = window_row(t, row, column, column + static_cast<int>(text.size()) - 1);
  if (there == text) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "row " << row << " holds \"" << there << "\"";
}

// Columns 21 to 80 are the 60 after the fixed " Press ESC to Exit  ", which fills the first 20.
std::string status_text(const TestProgram& t) { return t.row(25, 21, 80); }

}  // namespace

TEST(InformationScreen, AtStartUpHoldsStillFourSecondsAndDropsKeysTypedMeanwhile) {
  TestProgram t;
  open_screen(t);
  t.keys.snapshot_at(2000);
  t.keys.type_at(1000, "a\x1b");  // typed during the pause: dropped
  t.keys.type("b");
  show_information(t.p(), true);
  EXPECT_EQ(t.keys.now_ms(), 4000u);
  // The typed b is kept as a capital B.
  EXPECT_EQ(t.p().toolkit.last_key, 'B') << "a further key was needed";
  EXPECT_EQ(t.keys.keys_left(), 0u);
  EXPECT_EQ(status_text(t).substr(0, 32), "Press any other key to Continue ");
  EXPECT_EQ(t.keys.bells(), 1);

  // The first note blinks in yellow during the pause and is plain green after it.
  const std::vector<uint8_t>& during = t.keys.snapshot(2000);
  // Indexing an empty snapshot would be undefined, so the test stops here if none was taken.
  ASSERT_FALSE(during.empty());
  // The mask 0x8F keeps the blink bit and the text colour and drops the background: 0x8E is
  // blinking yellow (0x80 + 14), 0x02 is steady green. Screen column 5, row 24, is column 4, row
  // 23, of the window.
  EXPECT_EQ(during[attribute_offset(5, 24)] & 0x8F, 0x8E);
  EXPECT_EQ(t.attribute(5, 24) & 0x8F, 0x02);
  EXPECT_EQ(t.attribute(39, 24) & 0x0F, 2) << "the second note";
}

TEST(InformationScreen, FromTheMenuAnyKeyReturnsAtOnce) {
  TestProgram t;
  open_screen(t);
  t.keys.type("\x1b");
  show_information(t.p(), false);
  EXPECT_EQ(t.keys.now_ms(), 0u) << "no pause";
  // The Esc stays in last_key, where the caller can still see it; the setup menu below leaves
  // KEY_BLANK instead.
  EXPECT_EQ(t.p().toolkit.last_key, KEY_ESC);
  EXPECT_EQ(t.row(25, 1, 80), " Press ESC to Exit  " + std::string(60, ' '));
  EXPECT_EQ(t.keys.bells(), 0);
  EXPECT_EQ(t.p().toolkit.cursor_visible, true);
}

TEST(InformationScreen, HeadingDescriptionAndMakerBlock) {
  TestProgram t;
  open_screen(t);
  t.keys.type(" ");
  show_information(t.p(), false);
  EXPECT_TRUE(shown_at(t, 22, 2, "P R O G R A M   I N F O R M A T I O N"));
  EXPECT_EQ(t.attribute(23, 3) & 0x0F, 11);
  EXPECT_TRUE(shown_at(t, 4, 4, "This program lists or prints Standard Midi Files and converts midi files"));
  EXPECT_TRUE(shown_at(t, 4, 5, "between Type 0 and Type 1 formats on IBM-PC's.  The conversion from file"));
  EXPECT_TRUE(shown_at(t, 4, 6, "Type 0 into Type 1 places each midi channel into a separate track. "));
  EXPECT_EQ(t.attribute(5, 5) & 0x0F, 10);
  std::string block;
  // The rows are joined so that the block may stand anywhere in this range.
  for (int row = 7; row <= 23; ++row) block += window_row(t, row, 1, 78);
  EXPECT_NE(block.find("Vantrell Software"), std::string::npos);
  EXPECT_EQ(window_row(t, 23, 1, 3), "   ");
  EXPECT_NE(window_row(t, 23, 4, 4), " ") << "first note at column 4";
  EXPECT_NE(window_row(t, 23, 38, 38), " ") << "second note at column 38";
}

TEST(SetupMenu, ItemsAndTitle) {
  TestProgram t;
  open_screen(t);
  t.keys.type("\x1b");
  run_setup_menu(t.p());
  EXPECT_EQ(window_row(t, 3, 31, 49), "S E T U P   M E N U");
  EXPECT_EQ(window_row(t, 5, 27, 53), "\xDA" + std::string(25, '\xC4') + "\xBF");
  EXPECT_EQ(window_row(t, 6, 27, 53), "\xB3 F1 = Setup Midi Filters \xB3");
  EXPECT_EQ(window_row(t, 10, 27, 53), "\xB3 F2 = Setup Drum Notes   \xB3");
  EXPECT_EQ(window_row(t, 18, 31, 49), "Select a Function: ");
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK) << "the main menu does not see the Esc";
}

TEST(SetupMenu, OtherKeysShowTheMessageAndTheMenuComesBack) {
  TestProgram t;
  open_screen(t);
  t.keys.type(function_key(3));
  // No key is left to close the message, so the script ends while it is still on the screen.
  EXPECT_THROW(run_setup_menu(t.p()), ScriptExhausted);
  EXPECT_EQ(t.row(11, 20, 60), "  Function Not Available in this Version ");

  TestProgram again;
  open_screen(again);
  again.keys.type(function_key(3) + "\x1b" + "\x1b");
  run_setup_menu(again.p());
  EXPECT_EQ(again.keys.keys_left(), 0u) << "the Esc that closed the message did not leave the menu";
  EXPECT_EQ(again.p().toolkit.popup_top, 0);
}

TEST(SetupMenu, LeadsToTheFilterFormAndTheDrumEditorAndBack) {
  struct Case {
    std::string keys;
    const char* file;
  };
  // A digit and the function key of the same number open the same screen. The keys after it belong
  // to that screen; the Esc that leaves the setup menu itself is added in the loop.
  const Case cases[] = {
      {"1\x1b", "MidFiltr.CFG"},
      {function_key(1) + "\x1b", "MidFiltr.CFG"},
      {"2NEW\r\x1bYNEW\r\r", "NEW.DRM"},
      {function_key(2) + "NEW\r\x1bY\r\r", "NEW.DRM"},
  };
  for (const Case& c : cases) {
    // A fresh program and folder for each case, so the file found can only come from that case's
    // own keys.
    TestProgram t;
    open_screen(t);
    t.keys.type(c.keys + "\x1b");
    run_setup_menu(t.p());
    EXPECT_TRUE(t.dir.exists(c.file)) << c.file;
    EXPECT_EQ(t.keys.keys_left(), 0u) << "Esc in a setup screen returns to this menu";
    EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
  }
}
