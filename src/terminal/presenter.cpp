/*
 * Turns the cell model into escape sequences, sent as differences from what the terminal already
 * shows. For each cell that differs from its copy in sent_, present runs move_to, put_attribute
 * and put_glyph in that order. Position, colours and character set are remembered and written only
 * on a change, so that memory must match the bytes sent; invalidate discards it when it no longer
 * does.
 */
#include "terminal/presenter.h"

#include <cstring>
#include <string_view>

#include "platform/cp437.h"

namespace {

// The PC orders its colours blue-green-red, ANSI red-green-blue.
constexpr int ANSI_OF_PC[8] = {0, 4, 2, 6, 1, 5, 3, 7};

// Digits come out lowest first, so 80 is stored as 0, 8 and copied back reversed.
void append_number(std::string& out, int n) {
  char digits[12];
  int count = 0;
  do {
    digits[count++] = static_cast<char>('0' + n % 10);
    n /= 10;
  } while (n > 0 && count < 12);
  while (count > 0) out += digits[--count];
}

bool is_blank(uint8_t code) { return code == ' ' || code == 0 || code == 255; }

}  // namespace

// Terminal positions count from 1 and attributes are never negative, so these values match nothing
// and the next move and attribute are written in full.
void Presenter::invalidate() {
  screen_known_ = false;
  cursor_column_ = cursor_row_ = 0;
  attribute_ = -1;
  cursor_visible_ = -1;
}

void Presenter::move_to(int column, int row, std::string& out) {
  if (column == cursor_column_ && row == cursor_row_) return;
  out += "\x1b[";
  append_number(out, row);
  out += ';';
  append_number(out, column);
  out += 'H';
  cursor_column_ = column;
  cursor_row_ = row;
}

void Presenter::set_line_drawing(bool on, std::string& out) {
  if (on == line_drawing_) return;
  out += on ? "\x1b(0" : "\x1b(B";
  line_drawing_ = on;
}

// Each change starts from a reset, so no bold, underline or blink lingers from the attribute
// before. In colour, 0x1E is foreground 14 and background 1: 90 + 3 and 40 + 4, sent as ESC
// [0;93;44m.
void Presenter::put_attribute(uint8_t attribute, std::string& out) {
  if (attribute_ == attribute) return;
  attribute_ = attribute;
  int foreground = attribute & 0x0F;
  int background = (attribute >> 4) & 0x07;
  out += "\x1b[0";
  if (style_.monochrome) {
    // The monochrome adapter: intensity, underline for blue on black, reverse on a light background.
    if (attribute & 0x08) out += ";1";
    if ((foreground & 0x07) == 1 && background == 0) out += ";4";
    if (background == 7) out += ";7";
  } else if ((attribute & 0x7F) != DEFAULT_ATTRIBUTE) {
    out += ';';
    append_number(out, (foreground >= 8 ? 90 : 30) + ANSI_OF_PC[foreground & 0x07]);
    out += ';';
    append_number(out, 40 + ANSI_OF_PC[background]);
  }
  if (attribute & 0x80) out += ";5";
  out += 'm';
}

void Presenter::put_glyph(uint8_t code, uint8_t attribute, std::string& out) {
  // Black on black is invisible on the monochrome adapter.
  if (style_.monochrome && (attribute & 0x77) == 0) code = ' ';
  if (style_.utf8) {
    out += cp437_utf8(code);
  } else {
    // The set is switched before the character goes out, since the same byte is a letter in one
    // set and a line piece in the other.
    AsciiGlyph glyph = cp437_ascii(code);
    set_line_drawing(glyph.line_drawing, out);
    out += glyph.ch;
  }
}

void Presenter::fit_rows(int terminal_rows) {
  int left_out = terminal_rows == SCREEN_ROWS - 1 ? 1 : 0;
  if (left_out == rows_left_out_) return;
  rows_left_out_ = left_out;
  invalidate();
}

void Presenter::present(const TextConsole& screen, std::string& out) {
  int first_row = 1 + rows_left_out_;
  int first_byte = cell_offset(1, first_row);
  // With the title bar left out, a cursor on row 1 has no place and is hidden; one on row 2 goes
  // to terminal row 1.
  bool want_cursor = screen.cursor_shape != CURSOR_HIDDEN && screen.cursor_row >= first_row;
  int cursor_row = screen.cursor_row - rows_left_out_;
  bool full = !screen_known_;
  // Nothing is sent when cells and cursor both match. The direct comparison serves only without
  // pending scrolls; otherwise the loop below reads each cell through shown_cell.
  if (!full && screen.pending_scrolls == 0 &&
      std::memcmp(sent_ + first_byte, screen.screen_cells + first_byte, SCREEN_BYTES - first_byte) == 0 &&
      cursor_visible_ == (want_cursor ? 1 : 0) &&
      (!want_cursor || (cursor_column_ == screen.cursor_column && cursor_row_ == cursor_row))) {
    return;
  }
  if (full) {
    // Also blanks whatever lies beyond 80 x 25 on a larger terminal.
    out += "\x1b[0m\x1b[H\x1b[2J";
    if (!style_.utf8) out += "\x1b(B";
    line_drawing_ = false;
    attribute_ = DEFAULT_ATTRIBUTE;
    cursor_column_ = cursor_row_ = 1;
  }
  for (int row = first_row; row <= SCREEN_ROWS; ++row) {
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) {
      int offset = cell_offset(column, row);
      const uint8_t* cell = shown_cell(screen, column, row);
      uint8_t code = cell[0];
      uint8_t attribute = cell[1];
      if (!full && sent_[offset] == code && sent_[offset + 1] == attribute) continue;
      if (cursor_visible_ != 0) {
        // A cursor that jumps about while cells are drawn would flicker.
        out += "\x1b[?25l";
        cursor_visible_ = 0;
      }
      move_to(column, row - rows_left_out_, out);
      put_attribute(attribute, out);
      put_glyph(code, attribute, out);
      sent_[offset] = code;
      sent_[offset + 1] = attribute;
      // After the last column the terminal's cursor position depends on its wrap rules.
      if (column < SCREEN_COLUMNS) {
        cursor_column_ = column + 1;
      } else {
        // No cell is at 0, 0, so the next move_to writes an explicit move.
        cursor_column_ = cursor_row_ = 0;
      }
    }
  }
  set_line_drawing(false, out);
  screen_known_ = true;
  if (want_cursor) {
    move_to(screen.cursor_column, cursor_row, out);
    if (cursor_visible_ != 1) out += "\x1b[?25h";
    cursor_visible_ = 1;
  } else if (cursor_visible_ != 0) {
    out += "\x1b[?25l";
    cursor_visible_ = 0;
  }
}

void Presenter::present_too_small(int columns, int rows, std::string& out) {
  out += "\x1b[0m\x1b(B\x1b[?25l\x1b[H\x1b[2J";
  // Must come before the assignments below, two of which it would undo. It leaves the screen
  // marked unknown, so the next present starts with a clear.
  invalidate();
  line_drawing_ = false;
  attribute_ = DEFAULT_ATTRIBUTE;
  cursor_visible_ = 0;

  std::string message = "Korvane needs a terminal of at least 80 columns and 24 rows; this one has ";
  append_number(message, columns);
  message += " x ";
  append_number(message, rows);
  message += ". Please make it larger. Ctrl+C ends the program.";
  // Word-wrapped into whatever room there is.
  std::string_view rest = message;
  int width = columns < 1 ? 1 : columns;
  for (int row = 1; row <= rows && !rest.empty(); ++row) {
    size_t take = rest.size();
    if (take > static_cast<size_t>(width)) {
      take = static_cast<size_t>(width);
      // Looks one character past the width, so a word ending exactly at the edge stays: at width
      // 13, "Korvane needs" fits whole. A word longer than the row is cut.
      size_t space = rest.substr(0, take + 1).rfind(' ');
      if (space != std::string_view::npos && space > 0) take = space;
    }
    out += "\x1b[";
    append_number(out, row);
    out += ";1H";
    out += rest.substr(0, take);
    rest.remove_prefix(take);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
  }
}

void Presenter::render_row(const TextConsole& screen, int row, std::string& out) {
  int last = SCREEN_COLUMNS;
  while (last >= 1 && is_blank(shown_cell(screen, last, row)[0]) &&
         shown_cell(screen, last, row)[1] == DEFAULT_ATTRIBUTE) {
    // A blank in another attribute may show its background, so it is kept. A wholly blank row
    // brings last to 0 and adds nothing.
    --last;
  }
  // The text must start in default colours and the plain character set, because nothing is written
  // here to set them.
  attribute_ = DEFAULT_ATTRIBUTE;
  line_drawing_ = false;
  for (int column = 1; column <= last; ++column) {
    const uint8_t* cell = shown_cell(screen, column, row);
    put_attribute(cell[1], out);
    put_glyph(cell[0], cell[1], out);
  }
  if (attribute_ != DEFAULT_ATTRIBUTE) out += "\x1b[0m";
  set_line_drawing(false, out);
  invalidate();
}
