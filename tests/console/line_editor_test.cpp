/*
 * Drives the field editor, the number entry and the name helpers on a console whose keys are
 * scripted. Keys are queued before an edit starts, and an edit that asks for more than the script
 * holds ends in ScriptExhausted. run_edit starts from a fresh toolkit and gathers the text, the
 * cells and the cursor, while the last key and the navigation counters are read from the toolkit
 * afterwards. Tests that need a toolkit setting, an earlier edit's state or a look at an
 * unfinished field call edit_field directly.
 */
#include <gtest/gtest.h>

#include "support/test_console.h"

namespace {

const std::string DOT(1, static_cast<char>(FIELD_DOT));
const std::string LEFT = scan_key(SCAN_LEFT), RIGHT = scan_key(SCAN_RIGHT), HOME = scan_key(SCAN_HOME),
                  END = scan_key(SCAN_END), INS = scan_key(SCAN_INS), DEL = scan_key(SCAN_DEL), UP = scan_key(SCAN_UP),
                  DOWN = scan_key(SCAN_DOWN), PGDN = scan_key(SCAN_PGDN), SHIFT_TAB = scan_key(SCAN_SHIFT_TAB);

struct Edit {
  std::string text;
  std::string screen;  // the field's cells after the edit
  int column;          // cursor column after the edit
};

// The keys must include one that ends the edit, or the script runs out and throws. The field
// starts at column 5 of row 3, so a width of 8 covers columns 5 to 12.
Edit run_edit(TestConsole& t, int width, const std::string& start_text, const std::string& keys) {
  init_toolkit(t.screen);
  go_to(t.screen, 5, 3);
  t.keys.type(keys);
  Text text(start_text);
  edit_field(t.screen, width, text);
  return {text.str(), t.row(3, 5, 4 + width), console_column(t.text)};
}

}  // namespace

TEST(LineEditor, KeyTable) {
  struct Case {
    const char* name;
    int width;
    std::string start, keys, text;
    uint8_t last_key;
  };
  // Typing overwrites from the first place and upper-cases: AB over SONG1 gives ABNG1. In a full
  // field of 3, d and e both land on the last place, so abcde ends as ABE. Ins on the b of "ab"
  // moves it right as B, while the untouched a stays lower-case. The last column is 13 for Enter,
  // 27 for Esc, or the scan code of the arrow that left the field.
  const Case cases[] = {
      {"end then type", 8, "SONG1", END + "X\r", "SONG1X", 13},
      {"typing replaces from the start", 8, "SONG1", "AB\r", "ABNG1", 13},
      {"full field keeps replacing the last place", 3, "", "abcde\r", "ABE", 13},
      {"backspace at the end", 8, "ABC", END + "\b\r", "AB", 13},
      {"backspace inside closes the gap", 8, "ABCD", RIGHT + RIGHT + "\b\r", "ACD", 13},
      {"backspace at the start does nothing", 8, "ABC", "\b\r", "ABC", 13},
      {"ctrl+backspace clears", 8, "ABC", "\x7f\r", "", 13},
      {"del inside", 8, "ABCD", RIGHT + DEL + "\r", "ACD", 13},
      {"del at the end acts as backspace", 8, "ABCD", END + DEL + "\r", "ABC", 13},
      {"home", 8, "ABCD", END + HOME + "X\r", "XBCD", 13},
      {"ins makes room and upper-cases the moved letter", 8, "ab", RIGHT + INS + "\r", "a B", 13},
      {"ins in a full field does nothing", 2, "AB", INS + "\r", "AB", 13},
      {"esc keeps the text as edited", 8, "ABC", "X\x1b", "XBC", 27},
      {"left at the start ends", 8, "ABC", LEFT, "ABC", SCAN_LEFT},
      {"right past the text ends", 8, "AB", END + RIGHT, "AB", SCAN_RIGHT},
      {"function keys do nothing", 8, "AB", scan_key(59) + "\r", "AB", 13},
  };
  for (const Case& c : cases) {
    TestConsole t;
    Edit e = run_edit(t, c.width, c.start, c.keys);
    EXPECT_EQ(e.text, c.text) << c.name;
    EXPECT_EQ(t.toolkit.last_key, c.last_key) << c.name;
  }
}

TEST(LineEditor, DotsShowFreePlacesAndGiveWayToBlanks) {
  TestConsole t;
  init_toolkit(t.screen);
  go_to(t.screen, 5, 3);
  t.keys.type(END);
  t.keys.type("X");
  // Look at the field while the editor still waits: the script runs out and the edit stops there.
  Text text("SONG1");
  EXPECT_THROW(edit_field(t.screen, 8, text), ScriptExhausted);
  EXPECT_EQ(t.row(3, 5, 12), "SONG1X" + DOT + DOT);
  // Bit 0x08 of a PC text attribute is the bright foreground.
  EXPECT_EQ(t.attribute(11, 3) & 0x08, 0) << "the dots are dim";
  // Six characters from column 5 leave the cursor on column 11, the first dot.
  EXPECT_EQ(console_column(t.text), 11);

  TestConsole done;
  Edit e = run_edit(done, 8, "SONG1", END + "X\r");
  EXPECT_EQ(e.screen, "SONG1X  ");
  // Column 5 plus the full width of 8, not the end of the text.
  EXPECT_EQ(e.column, 13) << "the cursor ends after the field";
  EXPECT_EQ(done.toolkit.field_row, 2);
}

TEST(LineEditor, NavigationCounters) {
  struct Case {
    std::string key;
    int row, column, page;
  };
  // Each run starts with all three counters at 1, and the ending key moves one of them by one: Up
  // takes the row to 0, PgDn the page to 2.
  const Case cases[] = {
      {"\r", 2, 1, 1}, {"\t", 1, 2, 1}, {SHIFT_TAB, 1, 0, 1},           {UP, 0, 1, 1},
      {DOWN, 2, 1, 1}, {PGDN, 1, 1, 2}, {scan_key(SCAN_PGUP), 1, 1, 0},
  };
  for (const Case& c : cases) {
    TestConsole t;
    run_edit(t, 4, "", c.key);
    EXPECT_EQ(t.toolkit.field_row, c.row);
    EXPECT_EQ(t.toolkit.field_column, c.column);
    EXPECT_EQ(t.toolkit.field_page, c.page);
  }
}

TEST(LineEditor, LeftEndsAndComingBackStartsAtTheEnd) {
  TestConsole t;
  run_edit(t, 8, "ABC", LEFT);
  EXPECT_TRUE(t.toolkit.extended_key);
  EXPECT_EQ(t.toolkit.field_row, 0);
  // The toolkit is not initialised again here, because the second edit depends on what the exit by
  // Left stored in it. From a fresh toolkit the X would replace the A and give XBC.
  go_to(t.screen, 5, 3);
  t.keys.type("X\r");
  Text text("ABC");
  edit_field(t.screen, 8, text);
  EXPECT_EQ(text, "ABCX");
}

TEST(LineEditor, OnePlaceFieldClosesWhenFull) {
  TestConsole t;
  init_toolkit(t.screen);
  t.toolkit.edit_keep_open_when_full = false;
  go_to(t.screen, 5, 3);
  // No Enter follows: if the full field stayed open, the editor would ask for another key and the
  // script would run out.
  t.keys.type("y");
  Text text("N");
  edit_field(t.screen, 1, text);
  EXPECT_EQ(text, "Y");
  EXPECT_EQ(t.keys.keys_left(), 0u);
}

TEST(NumberEntry, Cases) {
  struct Case {
    int width;
    int32_t value;
    std::string keys;
    int32_t result;
    int bells;
  };
  // Input that gives no number returns the starting value: a letter does so with one bell, a
  // cleared field without any.
  const Case cases[] = {
      {2, 5, "12\r", 12, 0},    {2, 5, "a\r", 5, 1},     {2, 5, "\x7f\r", 5, 0},
      {3, 7, INS + "\r", 7, 0}, {3, 0, "200\r", 200, 0},
  };
  for (const Case& c : cases) {
    TestConsole t;
    init_toolkit(t.screen);
    t.keys.type(c.keys);
    EXPECT_EQ(edit_number(t.screen, c.width, c.value), c.result) << c.keys;
    EXPECT_EQ(t.keys.bells(), c.bells) << c.keys;
    // Text fields use the same toolkit, so the flag must be on when a number entry returns,
    // whatever was typed.
    EXPECT_TRUE(t.toolkit.edit_any_character);
  }
}

TEST(FileNames, Normalise) {
  struct Case {
    const char* in;
    const char* out;
  };
  // The extension is cut, blanks and slashes become underscores, leading dots go, and eight
  // characters are kept. A name of underscores alone comes out empty.
  for (Case c : {Case{"my song.mid", "MY_SONG"}, Case{"..ABC", "ABC"}, Case{"___", ""}, Case{"ABCDEFGHIJ", "ABCDEFGH"},
                 Case{"a/b\\c", "A_B_C"}, Case{"song1", "SONG1"}}) {
    EXPECT_EQ(normalise_file_name(Text(c.in)), c.out) << c.in;
  }
}

TEST(HexByte, TwoUpperCaseDigits) {
  // 60 is 3 times 16 plus 12, hence 3C; small values keep their leading zero.
  EXPECT_EQ(hex_byte(60), "3C");
  EXPECT_EQ(hex_byte(255), "FF");
  EXPECT_EQ(hex_byte(0), "00");
}
