/*
 * Checks the exact bytes Presenter sends to a terminal to make it show a TextConsole. A presenter
 * remembers what it has sent, so its first present() draws the whole screen and later ones send
 * just the differences; PresenterFixture gets that first frame out of the way, and its next()
 * returns the following one. Screen cells are pairs of a character code and an attribute. Tests
 * that care about the drawn text rather than the sequences strip the output with
 * without_sequences(). Further tests cover a terminal that is too small, one of 24 rows, single
 * rows rendered for the normal screen, and scrolls that are still only counted.
 */
#include "terminal/presenter.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(const std::string& s) {
  std::string out;
  // Only ESC is replaced, so UTF-8 characters stay readable in the failure message.
  for (unsigned char c : s) out += c == 0x1B ? std::string("\\e") : std::string(1, static_cast<char>(c));
  return out;
}

// A screen, a presenter that has already sent it once, and what the next present sends.
struct PresenterFixture {
  // The fill attribute matters to colour tests: a cell with the same attribute as the fill would
  // be sent without a colour sequence, as the terminal already has that colour set.
  explicit PresenterFixture(PresenterStyle style = {}, uint8_t fill = DEFAULT_ATTRIBUTE) : presenter(style) {
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
      screen.screen_cells[i] = ' ';
      screen.screen_cells[i + 1] = fill;
    }
    // With the cursor hidden, a test's expected bytes hold only cells and colours, with no cursor
    // hiding or moving back around them.
    screen.cursor_shape = CURSOR_HIDDEN;
    std::string first;
    presenter.present(screen, first);
  }
  void put(int column, int row, uint8_t code, uint8_t attribute = DEFAULT_ATTRIBUTE) {
    screen.screen_cells[cell_offset(column, row)] = code;
    screen.screen_cells[attribute_offset(column, row)] = attribute;
  }
  std::string next() {
    std::string out;
    presenter.present(screen, out);
    return out;
  }
  TextConsole screen;
  Presenter presenter;
};

// The text a terminal would show: the bytes without the escape sequences.
std::string without_sequences(const std::string& s) {
  // The result is counted in bytes, so its size equals the number of cells only while every cell
  // is drawn as one ASCII character.
  std::string text;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != 0x1B) {
      text += s[i];
    } else if (i + 1 < s.size() && s[i + 1] == '[') {
      // Both bytes are skipped first because [ itself lies in the range of final bytes. The inner
      // loop stops on the final byte and the outer ++i passes it: in ESC [5;10HX, i goes from 0 to
      // 2, stops at H on 6, and X on 7 is kept.
      i += 2;
      while (i < s.size() && !(s[i] >= 0x40 && s[i] <= 0x7E)) ++i;
    } else {
      i += 2;  // ESC ( B and ESC ( 0
    }
  }
  return text;
}

}  // namespace

TEST(Presenter, TheFirstPresentClearsTheTerminalAndSendsEveryCell) {
  TextConsole screen;
  for (int i = 0; i < SCREEN_BYTES; i += 2) {
    screen.screen_cells[i] = 'a' + static_cast<uint8_t>((i / 2) % 26);
    screen.screen_cells[i + 1] = DEFAULT_ATTRIBUTE;
  }
  Presenter presenter;
  std::string out;
  presenter.present(screen, out);
  // rfind with position 0 can match only at the start, so this checks that the frame begins with
  // the colour reset, the move home and the clearing.
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << shown(out);
  EXPECT_EQ(without_sequences(out).size(), static_cast<size_t>(SCREEN_COLUMNS * SCREEN_ROWS));
  EXPECT_EQ(out.find("\x1b[1;2H"), std::string::npos) << "adjacent cells need no cursor moves";
}

TEST(Presenter, OnlyTheChangedCellsAreSentWithCursorMovesWhereTheyAreNotAdjacent) {
  struct Change {
    int column, row;
    char code;
  };
  struct Case {
    const char* name;
    std::vector<Change> changes;
    const char* expected;
  };
  // After a cell in column 80 the next row gets a move of its own: where a terminal leaves its
  // cursor after the last column is not relied on.
  const Case cases[] = {
      {"nothing changed", {}, ""},
      {"one cell", {{10, 5, 'X'}}, "\x1b[5;10HX"},
      {"two adjacent cells", {{10, 5, 'X'}, {11, 5, 'Y'}}, "\x1b[5;10HXY"},
      {"two cells apart", {{10, 5, 'X'}, {20, 5, 'Y'}}, "\x1b[5;10HX\x1b[5;20HY"},
      {"the last column, then the next row", {{80, 5, 'X'}, {1, 6, 'Y'}}, "\x1b[5;80HX\x1b[6;1HY"},
      {"a cell set to what it shows", {{10, 5, ' '}}, ""},
  };
  for (const Case& c : cases) {
    PresenterFixture f;
    for (const Change& ch : c.changes) f.put(ch.column, ch.row, static_cast<uint8_t>(ch.code));
    std::string out = f.next();
    EXPECT_EQ(out, c.expected) << c.name << ": " << shown(out);
    // A second present of the unchanged screen must be empty, which shows that the presenter
    // recorded the cells it sent.
    EXPECT_EQ(f.next(), "") << c.name << ": sent once";
  }
}

TEST(Presenter, ColoursChangeOnlyWhenTheAttributeChanges) {
  PresenterFixture f;
  f.put(10, 5, 'A', 0x1E);
  f.put(11, 5, 'B', 0x1E);
  f.put(12, 5, 'C', DEFAULT_ATTRIBUTE);
  f.put(13, 5, 'D', 0x1E);
  std::string out = f.next();
  // A and B share one colour sequence. Each sequence starts with 0, so nothing of the previous
  // attribute carries over, and no reset follows the D: the colour stays in force for the next
  // frame.
  EXPECT_EQ(out, "\x1b[5;10H\x1b[0;93;44mAB\x1b[0mC\x1b[0;93;44mD") << shown(out);
}

TEST(Presenter, PcColoursMapOntoAnsiColours) {
  struct Case {
    uint8_t attribute;
    const char* sgr;
  };
  // The low four bits are the foreground, the next three the background, and the top bit is
  // blinking. PC colours have blue as bit 0 and red as bit 2, ANSI colours the other way round: in
  // 0x1E the background 1 becomes 44, and the foreground 14, bright 6, becomes 93. Attribute 0x07
  // names no colours at all, and 0x87 adds only the blinking to it.
  const Case colour[] = {
      {0x07, "\x1b[0m"},          // the terminal's own colours
      {0x17, "\x1b[0;37;44m"},    // light grey on blue: the work window
      {0x71, "\x1b[0;34;47m"},    // blue on light grey: the title
      {0x75, "\x1b[0;35;47m"},    // magenta on light grey: the version
      {0x1E, "\x1b[0;93;44m"},    // yellow
      {0x1A, "\x1b[0;92;44m"},    // light green
      {0x1B, "\x1b[0;96;44m"},    // light cyan
      {0x4F, "\x1b[0;97;41m"},    // white on red
      {0x26, "\x1b[0;33;42m"},    // brown on green
      {0x63, "\x1b[0;36;43m"},    // cyan on brown
      {0x5C, "\x1b[0;91;45m"},    // light red on magenta
      {0x00, "\x1b[0;30;40m"},    // black on black
      {0x08, "\x1b[0;90;40m"},    // dark grey
      {0x9E, "\x1b[0;93;44;5m"},  // blinking yellow on blue
      {0x87, "\x1b[0;5m"},        // blinking, in the terminal's colours
  };
  for (const Case& c : colour) {
    // The fill 0x70 is in none of the colour cases, so each of them has to send its sequence.
    PresenterFixture f({}, 0x70);
    f.put(1, 1, 'X', c.attribute);
    std::string out = f.next();
    EXPECT_EQ(out, std::string("\x1b[1;1H") + c.sgr + "X") << "attribute " << int(c.attribute) << ": " << shown(out);
  }
  // Here the attribute selects effects instead of colours: 1 is underline, 4 bold, 5 blinking and
  // 7 reverse. Bit 3 gives the bold, so 0x09 is both bold and underlined.
  const Case monochrome[] = {
      {0x07, "\x1b[0m"},   {0x0F, "\x1b[0;1m"},   {0x70, "\x1b[0;7m"},
      {0x01, "\x1b[0;4m"}, {0x09, "\x1b[0;1;4m"}, {0x8F, "\x1b[0;1;5m"},
  };
  for (const Case& c : monochrome) {
    // The fill differs from the colour run because 0x70 is itself one of these cases.
    PresenterFixture f({.utf8 = true, .monochrome = true}, 0x78);
    f.put(1, 1, 'X', c.attribute);
    std::string out = f.next();
    EXPECT_EQ(out, std::string("\x1b[1;1H") + c.sgr + "X") << "monochrome " << int(c.attribute) << ": " << shown(out);
  }
}

TEST(Presenter, BlackOnBlackIsBlankOnAMonochromeScreen) {
  PresenterFixture f({.utf8 = true, .monochrome = true});
  f.put(1, 1, 'A', 0x00);
  // The cell is still sent, as a blank in place of the A. On a colour screen the same attribute
  // sends the character in black on black.
  EXPECT_EQ(without_sequences(f.next()), " ");
}

TEST(Presenter, TheCursorIsShownWhereTheModelHasItAndHiddenForTheHiddenShape) {
  PresenterFixture f;
  f.screen.cursor_shape = CURSOR_NORMAL;
  f.screen.cursor_column = 5;
  f.screen.cursor_row = 3;
  // The fixture's cursor was hidden, so it is moved first and shown after that. The next frame
  // only moves it, since it is already visible.
  EXPECT_EQ(f.next(), "\x1b[3;5H\x1b[?25h");
  f.screen.cursor_column = 6;
  EXPECT_EQ(f.next(), "\x1b[3;6H") << "moving the cursor alone";
  f.put(10, 10, 'Z');
  EXPECT_EQ(f.next(), "\x1b[?25l\x1b[10;10HZ\x1b[3;6H\x1b[?25h") << "hidden while cells are drawn, then back";
  f.screen.cursor_shape = CURSOR_HIDDEN;
  EXPECT_EQ(f.next(), "\x1b[?25l");
  f.screen.cursor_column = 9;
  EXPECT_EQ(f.next(), "") << "a hidden cursor is not moved";
}

TEST(Presenter, NoByteOfTheScreenReachesTheTerminalAsAControlCode) {
  for (bool utf8 : {true, false}) {
    TextConsole screen;
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
      // The codes repeat every 256 cells and the attributes every 251, so a code meets another
      // attribute each time round: code 0 has attribute 0 in the first cell and attribute 5 in
      // cell 256.
      screen.screen_cells[i] = static_cast<uint8_t>((i / 2) % 256);
      screen.screen_cells[i + 1] = static_cast<uint8_t>((i / 2) % 251);
    }
    Presenter presenter({.utf8 = utf8, .monochrome = false});
    std::string out;
    presenter.present(screen, out);
    std::string text = without_sequences(out);
    for (unsigned char c : text) {
      // Bytes from 0x80 up are let through here, because UTF-8 characters are made of them; the
      // check for plain ASCII follows.
      ASSERT_FALSE(c < 0x20 || c == 0x7F) << (utf8 ? "utf8" : "ascii") << ": control byte " << int(c);
      if (!utf8) {
        ASSERT_LT(c, 0x80) << "ascii: byte " << int(c);
      }
    }
    if (utf8) {
      // Ten bytes are one blank for code 0 and three characters of three bytes each.
      EXPECT_EQ(text.substr(0, 10), " ☺☻♥") << "codes 0 to 3";
    }
  }
}

TEST(Presenter, WithoutUtf8FramesUseTheLineDrawingSetAndSwitchBack) {
  PresenterFixture f({.utf8 = false, .monochrome = false});
  f.put(1, 1, 201);
  f.put(2, 1, 205);
  f.put(3, 1, 187);
  f.put(4, 1, 'q');
  f.put(5, 1, 130);
  std::string out = f.next();
  // The double frame pieces become l, q and k of the line drawing set. The real q in column 4 must
  // come after the switch back to ASCII, or it would show as a line too. Code 130, an accented e,
  // falls back to a plain e.
  EXPECT_EQ(out, "\x1b[1;1H\x1b(0lqk\x1b(Bqe") << shown(out);
  f.put(6, 1, 186);
  // No cursor move is sent, because the last frame left the terminal's cursor in column 6.
  EXPECT_EQ(f.next(), "\x1b(0x\x1b(B") << "the terminal is left in its ASCII set";
}

TEST(Presenter, ATooSmallTerminalGetsANoticeThenAFullRedraw) {
  PresenterFixture f;
  std::string notice;
  f.presenter.present_too_small(60, 20, notice);
  EXPECT_NE(notice.find("80 columns and 24 rows"), std::string::npos) << shown(notice);
  EXPECT_NE(notice.find("60 x 20"), std::string::npos) << shown(notice);
  // No cell has changed since the fixture's first frame, so anything sent here comes from the
  // notice having overwritten the terminal.
  std::string out = f.next();
  EXPECT_NE(out.find("\x1b[2J"), std::string::npos) << "the notice is replaced by the whole screen";
  EXPECT_EQ(without_sequences(out).size(), static_cast<size_t>(SCREEN_COLUMNS * SCREEN_ROWS));

  std::string narrow;
  f.presenter.present_too_small(12, 4, narrow);
  size_t rows = 0;
  // Each row of the notice starts with a move to column 1, which ends in ;1H. The text after those
  // three characters runs to the next ESC, or to the end of the output for the last row.
  for (size_t at = narrow.find(";1H"); at != std::string::npos; at = narrow.find(";1H", at + 1)) {
    size_t end = narrow.find('\x1b', at);
    std::string line = narrow.substr(at + 3, end == std::string::npos ? std::string::npos : end - at - 3);
    EXPECT_LE(line.size(), 12u) << line;
    ++rows;
  }
  EXPECT_EQ(rows, 4u) << "the notice fills the rows there are and no more";
}

TEST(Presenter, RowsForTheNormalScreenDropTrailingBlanksAndEndInTheTerminalsColours) {
  PresenterFixture f;
  f.put(3, 1, 'A');
  f.put(4, 1, 'B');
  f.put(2, 2, 201, 0x0F);
  std::string row1, row2, row3;
  // The cells were put but never presented: the row comes from the screen passed in, not from what
  // the terminal was last sent. Leading blanks are kept as spaces, since a row contains no cursor
  // moves.
  f.presenter.render_row(f.screen, 1, row1);
  f.presenter.render_row(f.screen, 2, row2);
  f.presenter.render_row(f.screen, 3, row3);
  EXPECT_EQ(row1, "  AB");
  EXPECT_EQ(row2, " \x1b[0;97;40m╔\x1b[0m") << shown(row2);
  EXPECT_EQ(row3, "");
}

// A listing scrolls at every line and the terminal gets a frame now and then:
// the frames of a screen whose scrolls are only counted are those of the same
// screen with the rows moved.
TEST(Presenter, ScrollsCountedButNotAppliedAreSentAsTheMovedRows) {
  TextConsole counted;
  for (int i = 0; i < SCREEN_BYTES; i += 2) {
    // Every third cell holds a half block, also outside the window set below, so a scroll that
    // moved cells beyond the window's edges would change the frame.
    counted.screen_cells[i] = static_cast<uint8_t>(i % 3 == 0 ? 221 : ' ');
    counted.screen_cells[i + 1] = 0x17;
  }
  console_window(counted, 2, 2, 79, 24);
  // Each screen needs a presenter of its own: with a shared one the second frame would hold only
  // the differences from the first.
  Presenter presenter, presenter_of_moved;
  // The window has 23 rows, so 30 and 60 lines push out everything it held, while 5, 7 and 1 leave
  // older rows to be moved.
  for (int lines : {5, 30, 7, 1, 60}) {
    for (int n = 0; n < lines; ++n) {
      console_set_attribute(counted, static_cast<uint8_t>(0x10 + n % 8));
      console_write_line(counted, "line " + std::to_string(n));
    }
    // Only the copy is settled, so the scrolls of the counted screen stay pending for the
    // presenter to deal with.
    TextConsole moved = counted;
    console_settle(moved);
    std::string frame, frame_of_moved;
    presenter.present(counted, frame);
    presenter_of_moved.present(moved, frame_of_moved);
    EXPECT_EQ(shown(frame), shown(frame_of_moved)) << "after " << lines << " more lines";
    std::string row, row_of_moved;
    presenter.render_row(counted, 12, row);
    presenter_of_moved.render_row(moved, 12, row_of_moved);
    EXPECT_EQ(row, row_of_moved);
  }
}

// On a terminal of 24 rows the title bar is left out and every other row is
// drawn one row higher; 25 rows and more show them all.
TEST(Presenter, TwentyFourRowsLeaveOutTheTitleBarAndDrawTheRestOneRowHigher) {
  PresenterFixture f;
  f.put(1, 1, 'T');
  f.put(5, 2, 'A');
  f.put(80, 25, 'Z');
  f.screen.cursor_shape = CURSOR_NORMAL;
  f.screen.cursor_column = 7;
  f.screen.cursor_row = 10;
  // Sends everything at 25 rows first, so the full redraw below can come only from fit_rows().
  f.next();

  f.presenter.fit_rows(24);
  std::string out = f.next();
  EXPECT_EQ(out.rfind("\x1b[0m\x1b[H\x1b[2J", 0), 0u) << "a full redraw: " << shown(out);
  std::string text = without_sequences(out);
  EXPECT_EQ(text.size(), static_cast<size_t>(SCREEN_COLUMNS * (SCREEN_ROWS - 1))) << "rows 2 to 25";
  EXPECT_EQ(text.find('T'), std::string::npos) << "no title bar";
  // The stripped text starts with row 2, so column 5 of that row is at index 4.
  EXPECT_EQ(text.find('A'), 4u) << "row 2 on the terminal's first row";
  EXPECT_EQ(text.back(), 'Z');
  // The last 12 bytes are the cursor move and the showing of the cursor, six bytes each. Row 10 of
  // the screen is row 9 of the terminal.
  EXPECT_EQ(out.substr(out.size() - 12), "\x1b[9;7H\x1b[?25h") << "the cursor one row higher too: " << shown(out);

  struct Change {
    int column, row;
    const char* expected;
  };
  // Screen row 2 is drawn on terminal row 1 and row 25 on row 24. A change to row 1 sends nothing,
  // not even the hiding of the cursor.
  const Change changes[] = {
      {10, 2, "\x1b[?25l\x1b[1;10HX\x1b[9;7H\x1b[?25h"},
      {3, 25, "\x1b[?25l\x1b[24;3HX\x1b[9;7H\x1b[?25h"},
      {3, 1, ""},  // the title bar is not shown
  };
  for (const Change& c : changes) {
    f.put(c.column, c.row, 'X');
    EXPECT_EQ(shown(f.next()), shown(c.expected)) << "row " << c.row;
  }
  f.screen.cursor_row = 1;
  EXPECT_EQ(shown(f.next()), shown("\x1b[?25l")) << "a cursor on the title bar cannot be shown";
  f.screen.cursor_row = 2;
  EXPECT_EQ(shown(f.next()), shown("\x1b[1;7H\x1b[?25h"));

  for (int rows : {25, 40}) {
    // Going back to 24 rows before each size makes both 25 and 40 a real change that needs a full
    // redraw.
    f.presenter.fit_rows(24);
    f.next();
    f.presenter.fit_rows(rows);
    out = f.next();
    text = without_sequences(out);
    EXPECT_EQ(text.size(), static_cast<size_t>(SCREEN_COLUMNS * SCREEN_ROWS)) << rows << " rows: every row again";
    EXPECT_EQ(text.find('T'), 0u) << rows << " rows";
    // The cursor is still on row 2 and is now shown there, no longer one row higher.
    EXPECT_EQ(out.substr(out.size() - 12), "\x1b[2;7H\x1b[?25h") << shown(out);
  }
}
