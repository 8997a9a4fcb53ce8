#include "terminal/text_console.h"

#include <algorithm>
#include <cstring>

#include "terminal/console_device.h"

namespace {

void changed(TextConsole& c) {
  c.lines_unannounced = 0;
  if (c.device != nullptr) c.device->screen_changed();
}

// A listing writes lines far faster than frames go out: the device hears of
// every few, and at once of anything else. A wait for a key or a pause brings
// the terminal up to date in any case.
constexpr int LINES_PER_NOTICE = 8;

// A listing blanks a row and writes a line at every line: the cells are laid
// out in a row of their own and copied in one piece.
constexpr size_t ROW_BYTES = SCREEN_COLUMNS * 2;

void blank_cells(TextConsole& c, int row, int first, int last) {
  if (c.blank_row_attribute != c.attribute) {
    for (size_t i = 0; i < ROW_BYTES; i += 2) {
      c.blank_row[i] = ' ';
      c.blank_row[i + 1] = c.attribute;
    }
    c.blank_row_attribute = c.attribute;
  }
  std::memcpy(c.screen_cells + cell_offset(first, row), c.blank_row, static_cast<size_t>(last - first + 1) * 2);
}

// N glyphs with one attribute. They go through a local copy: to the compiler
// a text's byte could be any cell's, and it would store one cell at a time.
template <size_t N>
void put_glyph_piece(uint8_t* cell, const char* text, uint8_t attribute) {
  uint8_t glyphs[N];
  std::memcpy(glyphs, text, N);
  for (size_t i = 0; i < N; ++i) {
    cell[2 * i] = glyphs[i];
    cell[2 * i + 1] = attribute;
  }
}

// Writes count glyphs with one attribute into the cells from cell on.
void put_glyph_run(uint8_t* cell, const char* text, size_t count, uint8_t attribute) {
  for (; count >= 16; count -= 16, text += 16, cell += 32) put_glyph_piece<16>(cell, text, attribute);
  if (count >= 8) {
    put_glyph_piece<8>(cell, text, attribute);
    count -= 8;
    text += 8;
    cell += 16;
  }
  for (size_t i = 0; i < count; ++i) {
    cell[2 * i] = static_cast<uint8_t>(text[i]);
    cell[2 * i + 1] = attribute;
  }
}

size_t window_row_bytes(const TextConsole& c) { return static_cast<size_t>(c.right - c.left + 1) * 2; }

// Where a window row above the last one is while scrolls are counted: the
// row pending_scrolls below it, or one that left the last row, taken from the
// ring. Either is laid out as a screen row.
const uint8_t* scrolled_source(const TextConsole& c, int row) {
  int rows_above_last = c.bottom - c.top;
  int from = row - c.top + c.pending_scrolls;
  if (from < rows_above_last) return c.screen_cells + cell_offset(1, c.top + from);
  return c.scrolled_rows[(c.next_scrolled_row + SCREEN_ROWS + row - c.top - rows_above_last) % SCREEN_ROWS];
}

// The ring row that the window's last row scrolls into, at the window's left
// column, counted as scrolled. Only for windows of more than one row.
uint8_t* take_ring_row(TextConsole& c) {
  uint8_t* row = c.scrolled_rows[c.next_scrolled_row] + cell_offset(c.left, 1);
  c.next_scrolled_row = (c.next_scrolled_row + 1) % SCREEN_ROWS;
  if (c.pending_scrolls < c.bottom - c.top) ++c.pending_scrolls;
  return row;
}

// Scrolls the window up one row; the new bottom row takes the current attribute.
void scroll_up(TextConsole& c) {
  if (c.bottom > c.top)
    std::memcpy(take_ring_row(c), c.screen_cells + cell_offset(c.left, c.bottom), window_row_bytes(c));
  blank_cells(c, c.bottom, c.left, c.right);
}

void line_feed(TextConsole& c) {
  if (c.cursor_row >= c.bottom) {
    scroll_up(c);
  } else {
    ++c.cursor_row;
  }
}

void put_glyph(TextConsole& c, uint8_t ch) {
  c.screen_cells[cell_offset(c.cursor_column, c.cursor_row)] = ch;
  c.screen_cells[attribute_offset(c.cursor_column, c.cursor_row)] = c.attribute;
  if (c.cursor_column >= c.right) {
    // Writing the last column of a row wraps at once, scrolling on the last row.
    c.cursor_column = c.left;
    line_feed(c);
  } else {
    ++c.cursor_column;
  }
}

void put(TextConsole& c, uint8_t ch) {
  switch (ch) {
    case 7:
      if (c.device != nullptr) c.device->bell();
      return;
    case 8:
      if (c.cursor_column > c.left) --c.cursor_column;
      return;
    case 10:
      line_feed(c);
      return;
    case 13:
      c.cursor_column = c.left;
      return;
    default:
      put_glyph(c, ch);
      return;
  }
}

void write_glyphs(TextConsole& c, std::string_view text) {
  size_t at = 0;
  while (at < text.size()) {
    if (c.cursor_column >= c.right) {
      put_glyph(c, static_cast<uint8_t>(text[at++]));
      continue;
    }
    // The cells before the row's last one, which alone wraps.
    size_t run = std::min(static_cast<size_t>(c.right - c.cursor_column), text.size() - at);
    put_glyph_run(c.screen_cells + cell_offset(c.cursor_column, c.cursor_row), text.data() + at, run, c.attribute);
    c.cursor_column += static_cast<int>(run);
    at += run;
  }
}

}  // namespace

void console_settle(TextConsole& c) {
  if (c.pending_scrolls == 0) return;
  // Top down: a row's source lies below it or in the ring, so none is overwritten before it is read.
  for (int row = c.top; row < c.bottom; ++row) {
    std::memcpy(c.screen_cells + cell_offset(c.left, row), scrolled_source(c, row) + cell_offset(c.left, 1),
                window_row_bytes(c));
  }
  c.pending_scrolls = 0;
}

const uint8_t* shown_cell(const TextConsole& c, int column, int row) {
  if (c.pending_scrolls == 0 || row < c.top || row >= c.bottom || column < c.left || column > c.right)
    return c.screen_cells + cell_offset(column, row);
  return scrolled_source(c, row) + cell_offset(column, 1);
}

void console_window(TextConsole& c, int left, int top, int right, int bottom) {
  console_settle(c);
  if (left < 1 || top < 1 || right > SCREEN_COLUMNS || bottom > SCREEN_ROWS || left > right || top > bottom) return;
  c.left = left;
  c.top = top;
  c.right = right;
  c.bottom = bottom;
  c.cursor_column = left;
  c.cursor_row = top;
}

WindowBounds console_window_bounds(const TextConsole& c) { return {c.left, c.top, c.right, c.bottom}; }

void console_goto(TextConsole& c, int column, int row) {
  console_settle(c);
  int x = c.left + column - 1;
  int y = c.top + row - 1;
  if (column < 1 || row < 1 || x > c.right || y > c.bottom) return;
  c.cursor_column = x;
  c.cursor_row = y;
  changed(c);
}

int console_column(const TextConsole& c) { return c.cursor_column - c.left + 1; }
int console_row(const TextConsole& c) { return c.cursor_row - c.top + 1; }

void console_clear(TextConsole& c) {
  console_settle(c);
  for (int row = c.top; row <= c.bottom; ++row) blank_cells(c, row, c.left, c.right);
  c.cursor_column = c.left;
  c.cursor_row = c.top;
  changed(c);
}

void console_clear_eol(TextConsole& c) {
  console_settle(c);
  blank_cells(c, c.cursor_row, c.cursor_column, c.right);
  changed(c);
}

void console_write(TextConsole& c, std::string_view text) {
  for (char ch : text) put(c, static_cast<uint8_t>(ch));
  changed(c);
}

void console_write_glyphs(TextConsole& c, std::string_view text) {
  write_glyphs(c, text);
  changed(c);
}

namespace {

// Whether the window is full and the cursor waits at the start of its last row.
bool waits_at_last_row(const TextConsole& c) {
  return c.cursor_row == c.bottom && c.cursor_column == c.left && c.bottom > c.top;
}

// Whether a line of length glyphs and its line break scroll into the ring
// without touching the rows above, leaving the cursor where it waits.
bool scrolls_in(const TextConsole& c, size_t length) {
  return waits_at_last_row(c) && length < static_cast<size_t>(c.right - c.left + 1);
}

// The common case of a listing (scrolls_in): the line is written straight
// into the ring row it scrolls into, the rest of the last row after it, and
// only the last row is blanked.
void scroll_in_glyph_line(TextConsole& c, std::string_view text) {
  const auto width = static_cast<size_t>(c.right - c.left + 1);
  uint8_t* ring_row = take_ring_row(c);
  const uint8_t* last_row = c.screen_cells + cell_offset(c.left, c.bottom);
  put_glyph_run(ring_row, text.data(), text.size(), c.attribute);
  std::memcpy(ring_row + 2 * text.size(), last_row + 2 * text.size(), 2 * (width - text.size()));
  blank_cells(c, c.bottom, c.left, c.right);
}

void write_glyph_line(TextConsole& c, std::string_view text) {
  if (scrolls_in(c, text.size())) {
    scroll_in_glyph_line(c, text);
  } else {
    write_glyphs(c, text);
    put(c, 13);
    put(c, 10);
  }
}

}  // namespace

void console_write_glyph_line(TextConsole& c, std::string_view text) {
  write_glyph_line(c, text);
  if (++c.lines_unannounced >= LINES_PER_NOTICE) changed(c);
}

void console_write_glyph_lines(TextConsole& c, std::string_view lines) {
  auto write_next_line = [&c, &lines] {
    const size_t end = lines.find('\n');
    write_glyph_line(c, lines.substr(0, end));
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
  };
  // One by one until the window is full and the cursor waits at its last row.
  while (!lines.empty() && !waits_at_last_row(c)) write_next_line();
  // From here each line leaves the cursor there again, and the last row
  // blank: the window shows only what the last of them left in its rows
  // above the last. The lines before those pass through unseen.
  const int rows_above_last = c.bottom - c.top;
  size_t shown_from = lines.size();
  int found = 0;
  while (found <= rows_above_last && shown_from > 0) {
    const size_t end = lines.rfind('\n', shown_from - 1);
    if (end == std::string_view::npos) break;
    shown_from = end;
    ++found;
  }
  if (found > rows_above_last) {
    lines.remove_prefix(shown_from + 1);
    blank_cells(c, c.bottom, c.left, c.right);
  }
  while (!lines.empty()) write_next_line();
  changed(c);
}

void console_write_char(TextConsole& c, uint8_t ch) {
  put(c, ch);
  changed(c);
}

void console_write_line(TextConsole& c, std::string_view text) {
  for (char ch : text) put(c, static_cast<uint8_t>(ch));
  put(c, 13);
  put(c, 10);
  changed(c);
}

uint8_t console_attribute(const TextConsole& c) { return c.attribute; }
void console_set_attribute(TextConsole& c, uint8_t attribute) { c.attribute = attribute; }

void console_set_colour(TextConsole& c, uint8_t colour) {
  uint8_t blink = colour > 15 ? 0x80 : 0x00;
  c.attribute = static_cast<uint8_t>((c.attribute & 0x70) | (colour & 0x0F) | blink);
}

void console_set_background(TextConsole& c, uint8_t colour) {
  c.attribute = static_cast<uint8_t>((c.attribute & 0x8F) | ((colour & 0x07) << 4));
}

void console_dim(TextConsole& c) { c.attribute = static_cast<uint8_t>(c.attribute & ~0x08); }
void console_brighten(TextConsole& c) { c.attribute = static_cast<uint8_t>(c.attribute | 0x08); }
void console_reset_attribute(TextConsole& c) { c.attribute = static_cast<uint8_t>(c.start_attribute & 0x7F); }

uint16_t console_mode(const TextConsole& c) { return c.mode; }

void console_set_mode(TextConsole& c, uint16_t mode) {
  console_settle(c);
  c.mode = mode;
  console_window(c, 1, 1, SCREEN_COLUMNS, SCREEN_ROWS);
  c.attribute = c.start_attribute;
  changed(c);
}

uint16_t query_cursor_shape(const TextConsole& c) { return c.cursor_shape; }

void set_cursor_shape(TextConsole& c, uint16_t shape) {
  c.cursor_shape = shape;
  changed(c);
}

// The device may look at the cells directly; a key may start anything.
bool key_waiting(TextConsole& c) {
  console_settle(c);
  return c.device->key_waiting();
}
bool key_waiting_now(TextConsole& c) {
  console_settle(c);
  return c.device->key_waiting_now();
}
uint8_t read_key(TextConsole& c) {
  console_settle(c);
  return c.device->read_key();
}
void pause_ms(TextConsole& c, uint32_t ms) {
  console_settle(c);
  c.device->pause_ms(ms);
}
void tone_on(TextConsole& c, uint32_t hz) { c.device->tone_on(hz); }
void tone_off(TextConsole& c) { c.device->tone_off(); }
uint16_t query_video_mode(TextConsole& c) { return c.device->query_video_mode(); }

void console_attach(TextConsole& c, ConsoleDevice& device) {
  c.device = &device;
  c.mode = device.start_mode();
  c.start_attribute = device.start_attribute();
  c.attribute = c.start_attribute;
  c.pending_scrolls = 0;
  for (int i = 0; i < SCREEN_BYTES; i += 2) {
    c.screen_cells[i] = ' ';
    c.screen_cells[i + 1] = c.start_attribute;
  }
  device.attach(c);
}

Text screen_row_text(const TextConsole& c, int row, int first_column, int last_column) {
  Text t;
  for (int column = first_column; column <= last_column; ++column) t.add_char(shown_cell(c, column, row)[0]);
  return t;
}

uint8_t screen_attribute_at(const TextConsole& c, int column, int row) { return shown_cell(c, column, row)[1]; }
