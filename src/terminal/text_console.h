// The PC text console: 80x25 cells of character and attribute bytes, a window,
// a cursor and a current attribute. This model is the one truth of what the
// screen shows; the devices only present it.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"

class ConsoleDevice;

constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;
constexpr int SCREEN_BYTES = SCREEN_COLUMNS * SCREEN_ROWS * 2;
constexpr uint16_t CURSOR_HIDDEN = 0x2000;
constexpr uint16_t CURSOR_NORMAL = 0x0607;

// A line feed on the window's last row is counted instead of moving every row
// up: the row it leaves joins a ring and only the last row is blanked, so a
// listing that scrolls at every line moves no rows. console_settle brings the
// rows above up to date; every function here does that before it reads or
// moves other cells, and shown_cell looks through the count.
struct TextConsole {
  uint8_t screen_cells[SCREEN_BYTES] = {};
  int pending_scrolls = 0;  // at most the window's rows above its last
  int next_scrolled_row = 0;
  uint8_t scrolled_rows[SCREEN_ROWS][SCREEN_COLUMNS * 2] = {};
  // A row of blanks in blank_row_attribute (-1: none yet), laid out once for the rows blanked after it.
  uint8_t blank_row[SCREEN_COLUMNS * 2] = {};
  int blank_row_attribute = -1;
  // Lines written in one step since the device last heard of a change.
  int lines_unannounced = 0;
  // The window, absolute 1-based corners.
  int left = 1, top = 1, right = SCREEN_COLUMNS, bottom = SCREEN_ROWS;
  // The cursor, absolute 1-based.
  int cursor_column = 1, cursor_row = 1;
  uint8_t attribute = 0x07;
  uint8_t start_attribute = 0x07;
  uint16_t mode = 3;
  uint16_t cursor_shape = CURSOR_NORMAL;
  ConsoleDevice* device = nullptr;
};

struct WindowBounds {
  int left, top, right, bottom;
};

inline int cell_offset(int column, int row) { return (row - 1) * 160 + (column - 1) * 2; }
inline int attribute_offset(int column, int row) { return cell_offset(column, row) + 1; }

// Applies the counted scrolls to screen_cells, for code that reads or writes
// the cells directly.
void console_settle(TextConsole& c);
// A cell's character and attribute bytes as the screen shows them.
const uint8_t* shown_cell(const TextConsole& c, int column, int row);

void console_window(TextConsole& c, int left, int top, int right, int bottom);
WindowBounds console_window_bounds(const TextConsole& c);
void console_goto(TextConsole& c, int column, int row);
int console_column(const TextConsole& c);
int console_row(const TextConsole& c);
void console_clear(TextConsole& c);
void console_clear_eol(TextConsole& c);
void console_write(TextConsole& c, std::string_view text);
inline void console_write(TextConsole& c, const Text& text) { console_write(c, text.view()); }
void console_write_char(TextConsole& c, uint8_t ch);
// Writes every byte as the glyph of its cell, control codes included: for texts
// taken from a file, which must neither ring the bell nor move the cursor.
void console_write_glyphs(TextConsole& c, std::string_view text);
// The glyphs of text and a line break: a listing's line in one step. The
// device hears of every few such lines; a wait for a key or a pause shows all.
void console_write_glyph_line(TextConsole& c, std::string_view text);
// Lines of printable characters, each ended by a line feed, as as many
// console_write_glyph_line calls show them, in the current attribute. Of
// lines that scroll through the whole window only the last are laid out.
void console_write_glyph_lines(TextConsole& c, std::string_view lines);
void console_write_line(TextConsole& c, std::string_view text = {});
uint8_t console_attribute(const TextConsole& c);
void console_set_attribute(TextConsole& c, uint8_t attribute);
void console_set_colour(TextConsole& c, uint8_t colour);
void console_set_background(TextConsole& c, uint8_t colour);
void console_dim(TextConsole& c);
void console_brighten(TextConsole& c);
void console_reset_attribute(TextConsole& c);
uint16_t console_mode(const TextConsole& c);
void console_set_mode(TextConsole& c, uint16_t mode);
uint16_t query_cursor_shape(const TextConsole& c);
void set_cursor_shape(TextConsole& c, uint16_t shape);

// Keyboard, clock and tone pass through to the device.
bool key_waiting(TextConsole& c);
bool key_waiting_now(TextConsole& c);
uint8_t read_key(TextConsole& c);
void pause_ms(TextConsole& c, uint32_t ms);
void tone_on(TextConsole& c, uint32_t hz);
void tone_off(TextConsole& c);
uint16_t query_video_mode(TextConsole& c);

// Connects the model to its device and takes the start state from it.
void console_attach(TextConsole& c, ConsoleDevice& device);

// One screen row as text (absolute row), for tests and the exit screen copy.
Text screen_row_text(const TextConsole& c, int row, int first_column = 1, int last_column = SCREEN_COLUMNS);
uint8_t screen_attribute_at(const TextConsole& c, int column, int row);
