#include "terminal/text_console.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_program.h"

namespace {

// A window and where the cursor starts in it.
struct WindowStart {
  int left, top, right, bottom;
  int column, row;  // within the window
};

std::string window_start_text(const WindowStart& w) {
  return std::to_string(w.left) + "," + std::to_string(w.top) + " to " + std::to_string(w.right) + "," +
         std::to_string(w.bottom) + " from " + std::to_string(w.column) + "," + std::to_string(w.row);
}

// Cells of every kind around and in the window, the last row too, so that
// what a line leaves shows; then the window and the cursor.
void start_in_window(TextConsole& c, const WindowStart& w) {
  for (int i = 0; i < SCREEN_BYTES; i += 2) {
    c.screen_cells[i] = static_cast<uint8_t>('A' + (i / 2) % 26);
    c.screen_cells[i + 1] = static_cast<uint8_t>(0x10 + (i / 2) % 7);
  }
  console_window(c, w.left, w.top, w.right, w.bottom);
  console_goto(c, w.column, w.row);
}

// Both programs' screens show the same, cell by cell, with the cursor in the
// same place, and so do their cells once the scrolls are applied.
void expect_same_screens(TestProgram& a, TestProgram& b, const std::string& name) {
  TextConsole& x = a.p().console;
  TextConsole& y = b.p().console;
  EXPECT_EQ(console_column(x), console_column(y)) << name;
  EXPECT_EQ(console_row(x), console_row(y)) << name;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    EXPECT_EQ(a.row(row), b.row(row)) << name << ", row " << row;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column)
      ASSERT_EQ(a.attribute(column, row), b.attribute(column, row)) << name << ", column " << column << ", row " << row;
  }
  console_settle(x);
  console_settle(y);
  EXPECT_EQ(std::string(x.screen_cells, x.screen_cells + SCREEN_BYTES),
            std::string(y.screen_cells, y.screen_cells + SCREEN_BYTES))
      << name << ", once settled";
}

}  // namespace

TEST(TextConsole, WritesWrapAtTheWindowEdgeAndScrollOnTheLastRow) {
  TestProgram t;
  TextConsole& c = t.p().console;
  console_window(c, 10, 5, 14, 6);
  console_write(c, "abcdefg");
  EXPECT_EQ(t.row(5, 10, 14), "abcde");
  EXPECT_EQ(t.row(6, 10, 14), "fg   ");
  console_write_line(c, "");
  EXPECT_EQ(t.row(5, 10, 14), "fg   ") << "a line break on the last row scrolls the window";
  EXPECT_EQ(console_row(c), 2);
  EXPECT_EQ(console_column(c), 1);
}

TEST(TextConsole, BellAndBackspaceAreControls) {
  TestProgram t;
  TextConsole& c = t.p().console;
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
  console_goto(c, 79, 1);
  EXPECT_EQ(console_column(c), 5);
  EXPECT_EQ(console_row(c), 5);
}

TEST(TextConsole, ColourRules) {
  TestProgram t;
  TextConsole& c = t.p().console;
  console_set_attribute(c, 0x17);
  console_set_colour(c, 142);
  EXPECT_EQ(console_attribute(c), 0x9E);
  console_set_colour(c, 10);
  EXPECT_EQ(console_attribute(c), 0x1A);
  console_dim(c);
  EXPECT_EQ(console_attribute(c), 0x12);
  console_brighten(c);
  console_set_background(c, 7);
  EXPECT_EQ(console_attribute(c), 0x7A);
}

// Lines written down a window until it scrolls, many times over for the ring
// of rows that left the last one: what the screen shows, while the scrolls are
// counted and after they are applied, is the window moved up a row per line.
TEST(TextConsole, ScrollingManyLinesShowsTheLastOnesAndLeavesTheCellsAroundTheWindow) {
  struct Case {
    int left, top, right, bottom;
    int lines;
  };
  const Case cases[] = {
      {10, 5, 14, 6, 1},  {10, 5, 14, 6, 2},   {10, 5, 14, 6, 3},   {10, 5, 14, 6, 40},  {2, 2, 79, 24, 22},
      {2, 2, 79, 24, 23}, {2, 2, 79, 24, 24},  {2, 2, 79, 24, 49},  {2, 2, 79, 24, 500}, {1, 1, 80, 25, 26},
      {1, 1, 80, 25, 61}, {30, 10, 40, 10, 1}, {30, 10, 40, 10, 7},
  };
  for (const Case& k : cases) {
    TestProgram t;
    TextConsole& c = t.p().console;
    for (int i = 0; i < SCREEN_BYTES; i += 2) {
      c.screen_cells[i] = '#';
      c.screen_cells[i + 1] = 0x4F;
    }
    console_window(c, k.left, k.top, k.right, k.bottom);
    console_set_attribute(c, 0x1E);
    console_clear(c);
    for (int n = 1; n <= k.lines; ++n) console_write_line(c, std::to_string(n % 1000));

    int height = k.bottom - k.top + 1, width = k.right - k.left + 1;
    int first = k.lines >= height ? k.lines - height + 2 : 1;
    std::string name = std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(k.lines) + " lines";
    std::vector<std::string> shown;
    for (int row = 1; row <= SCREEN_ROWS; ++row) shown.push_back(t.row(row));
    for (int row = k.top; row <= k.bottom; ++row) {
      int line = first + row - k.top;
      std::string expected = line <= k.lines ? std::to_string(line % 1000) : "";
      expected.resize(static_cast<size_t>(width), ' ');
      EXPECT_EQ(t.row(row, k.left, k.right), expected) << name << ", row " << row;
    }
    EXPECT_EQ(t.attribute(k.right, k.bottom), 0x1E) << name << ": a new row takes the attribute of its line feed";
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      if (k.left > 1) {
        EXPECT_EQ(t.row(row, 1, k.left - 1), std::string(static_cast<size_t>(k.left - 1), '#')) << name;
      }
      if (row < k.top || row > k.bottom) {
        EXPECT_EQ(t.row(row), std::string(80, '#')) << name << ", row " << row;
      }
      EXPECT_EQ(t.attribute(1, row), k.left > 1 || row < k.top || row > k.bottom ? 0x4F : 0x1E) << name;
    }
    if (height > 1 && k.lines > height) {
      EXPECT_EQ(c.screen_cells[cell_offset(k.left, k.top)], '1')
          << name << ": the rows above the last are not moved while lines are written";
    }

    // Code that reads the cells themselves settles them first.
    console_settle(c);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      std::string cells;
      for (int column = 1; column <= SCREEN_COLUMNS; ++column) cells += char(c.screen_cells[cell_offset(column, row)]);
      EXPECT_EQ(cells, shown[static_cast<size_t>(row - 1)]) << name << ", row " << row << " once settled";
    }
  }
}

// Glyphs go on as plain characters do, row by row: a text that reaches the
// window's last column wraps there and scrolls on the last row.
TEST(TextConsole, GlyphsWrapAndScrollAsPlainCharactersDo) {
  struct Case {
    int left, top, right, bottom, column, row;
    size_t length;
  };
  const Case cases[] = {
      {10, 5, 14, 6, 1, 1, 0},   {10, 5, 14, 6, 1, 1, 4},   {10, 5, 14, 6, 1, 1, 5},   {10, 5, 14, 6, 3, 2, 3},
      {10, 5, 14, 6, 5, 2, 1},   {10, 5, 14, 6, 2, 1, 17},  {2, 2, 79, 24, 70, 23, 9}, {2, 2, 79, 24, 1, 1, 2000},
      {1, 1, 80, 25, 80, 25, 1}, {30, 10, 30, 10, 1, 1, 3},
  };
  for (const Case& k : cases) {
    std::string text;
    for (size_t i = 0; i < k.length; ++i) text += static_cast<char>('A' + i % 26);
    TestProgram glyphs, plain;
    for (TestProgram* t : {&glyphs, &plain}) {
      TextConsole& c = t->p().console;
      console_window(c, k.left, k.top, k.right, k.bottom);
      console_set_attribute(c, 0x1E);
      console_goto(c, k.column, k.row);
    }
    console_write_glyphs(glyphs.p().console, text);
    console_write(plain.p().console, text);
    std::string name = std::to_string(k.length) + " from " + std::to_string(k.column) + "," + std::to_string(k.row) +
                       " in a window of " + std::to_string(k.right - k.left + 1);
    for (int row = 1; row <= SCREEN_ROWS; ++row) {
      EXPECT_EQ(glyphs.row(row), plain.row(row)) << name << ", row " << row;
      for (int column = 1; column <= SCREEN_COLUMNS; ++column)
        ASSERT_EQ(glyphs.attribute(column, row), plain.attribute(column, row)) << name << ", " << column << "," << row;
    }
    EXPECT_EQ(console_column(glyphs.p().console), console_column(plain.p().console)) << name;
    EXPECT_EQ(console_row(glyphs.p().console), console_row(plain.p().console)) << name;
  }
}

// A listing's line in one step gives the screen, cursor and cells that its
// glyphs and a line break give, wherever the cursor stands and however long
// the line: on the window's last row, where it goes straight into the ring of
// scrolled rows, as elsewhere.
TEST(TextConsole, AGlyphLineInOneStepShowsWhatItsGlyphsAndALineBreakShow) {
  struct Case {
    WindowStart window;
    size_t length;
    int lines;
  };
  const Case cases[] = {
      {{1, 1, 80, 25, 1, 25}, 0, 30},   {{1, 1, 80, 25, 1, 25}, 1, 30},  {{1, 1, 80, 25, 1, 25}, 45, 60},
      {{1, 1, 80, 25, 1, 25}, 79, 30},  {{1, 1, 80, 25, 1, 25}, 80, 30}, {{1, 1, 80, 25, 1, 25}, 81, 30},
      {{1, 1, 80, 25, 1, 25}, 200, 5},  {{1, 1, 80, 25, 40, 25}, 20, 3}, {{1, 1, 80, 25, 1, 3}, 17, 40},
      {{2, 2, 79, 24, 1, 23}, 77, 30},  {{2, 2, 79, 24, 1, 23}, 78, 30}, {{10, 5, 14, 6, 1, 2}, 3, 7},
      {{10, 5, 14, 6, 3, 1}, 4, 7},     {{30, 10, 40, 10, 1, 1}, 5, 4},  {{30, 10, 40, 10, 1, 1}, 11, 4},
      {{1, 20, 80, 25, 1, 6}, 16, 100},
  };
  for (const Case& k : cases) {
    std::string name = window_start_text(k.window) + ", " + std::to_string(k.length) + " glyphs";
    TestProgram one_step, two_steps;
    for (TestProgram* t : {&one_step, &two_steps}) {
      TextConsole& c = t->p().console;
      start_in_window(c, k.window);
      for (int n = 0; n < k.lines; ++n) {
        // Control codes too: every byte is a glyph.
        std::string text;
        for (size_t i = 0; i < k.length; ++i) text += static_cast<char>((n * 7 + static_cast<int>(i) * 3) % 256);
        console_set_attribute(c, static_cast<uint8_t>(0x20 + n % 5));
        if (t == &one_step) {
          console_write_glyph_line(c, text);
        } else {
          console_write_glyphs(c, text);
          console_write_line(c);
        }
      }
    }
    expect_same_screens(one_step, two_steps, name);
  }
}

// Lines handed over a room at a time show the screen, cursor and cells that
// each line in one step shows: however many lines a room holds against the
// window's rows, wherever the cursor starts, with lines as long as the
// window or longer among them, and after rows scrolled out earlier.
TEST(TextConsole, GlyphLinesARoomAtATimeShowWhatEachLineInOneStepShows) {
  struct Case {
    WindowStart window;
    int rooms, per_room;   // rooms of lines, and the lines in each
    size_t long_every;     // every so many lines one as long as the window (0: none)
    bool settled = false;  // the scrolled rows laid out before each room, as a frame or a pause does
  };
  const Case cases[] = {
      {{2, 2, 79, 24, 1, 23}, 6, 180, 0},      {{2, 2, 79, 24, 1, 1}, 6, 180, 0},
      {{2, 2, 79, 24, 1, 23}, 30, 21, 0},      {{2, 2, 79, 24, 1, 23}, 9, 22, 0},
      {{2, 2, 79, 24, 1, 23}, 9, 23, 0},       {{2, 2, 79, 24, 1, 23}, 9, 24, 0},
      {{2, 2, 79, 24, 1, 23}, 5, 100, 7},      {{2, 2, 79, 24, 1, 23}, 5, 100, 99},
      {{1, 1, 80, 25, 1, 25}, 4, 60, 0},       {{10, 5, 14, 6, 1, 2}, 8, 5, 3},
      {{30, 10, 40, 10, 1, 1}, 4, 6, 0},       {{1, 20, 80, 25, 1, 6}, 3, 40, 0},
      {{2, 2, 79, 24, 1, 23}, 6, 50, 0, true}, {{2, 2, 79, 24, 1, 23}, 6, 23, 11, true},
  };
  for (const Case& k : cases) {
    std::string name = window_start_text(k.window) + ", " + std::to_string(k.rooms) + " rooms of " +
                       std::to_string(k.per_room) + (k.settled ? ", settled" : "");
    const auto width = static_cast<size_t>(k.window.right - k.window.left + 1);
    TestProgram rooms, lines;
    for (TestProgram* t : {&rooms, &lines}) {
      TextConsole& c = t->p().console;
      start_in_window(c, k.window);
      int n = 0;
      for (int room = 0; room < k.rooms; ++room) {
        console_set_attribute(c, static_cast<uint8_t>(0x20 + room % 5));
        if (k.settled) console_settle(c);
        std::string handed;
        for (int line = 0; line < k.per_room; ++line, ++n) {
          const bool long_line = k.long_every != 0 && n % k.long_every == 0;
          const size_t length = long_line ? width + static_cast<size_t>(n % 3) : static_cast<size_t>(n * 7 % 50);
          std::string text;
          for (size_t i = 0; i < length; ++i) text += static_cast<char>(' ' + (n * 5 + static_cast<int>(i)) % 95);
          if (t == &lines) console_write_glyph_line(c, text);
          handed += text + "\n";
        }
        if (t == &rooms) console_write_glyph_lines(c, handed);
      }
    }
    expect_same_screens(rooms, lines, name);
  }
}
