// The console toolkit: screen set-up, colours and the status line; keys and
// yes/no prompts; the line editor and number entry; pop-ups and menu items.
#pragma once

#include <cstdint>
#include <string_view>

#include "console/platform/text_console.h"
#include "base/text.h"

struct Program;

constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_BLANK = 32;
constexpr uint8_t FOLD_OFFSET = 112;
// Raw PC scan codes of the keys without a character.
constexpr uint8_t SCAN_SHIFT_TAB = 15, SCAN_F1 = 59, SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75,
                  SCAN_RIGHT = 77, SCAN_END = 79, SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83;
constexpr uint8_t FIELD_DOT = 249;
constexpr int POPUP_STACK_SIZE = 10000;

// Fixed places on the screen: row 1 the title bar, row 25 the status line.
struct WindowRect {
  int left, top, right, bottom;
};
constexpr WindowRect WORK_WINDOW = {2, 2, 79, 24};

struct ToolkitState {
  bool colour_screen = true;
  uint16_t start_mode = 3;
  uint16_t start_cursor_shape = CURSOR_NORMAL;
  bool cursor_visible = true;
  uint16_t screen_segment = 0xB800;
  WindowBounds remembered_window = {1, 1, 80, 25};
  int remembered_column = 1, remembered_row = 1;

  uint8_t last_key = 0;
  bool extended_key = false;

  int16_t field_row = 1, field_column = 1, field_page = 1;
  bool edit_any_character = true;
  bool edit_keep_open_when_full = true;

  uint8_t box_colour = 7;
  uint8_t popup_stack[POPUP_STACK_SIZE + 1] = {};  // bytes 1..10000
  uint16_t popup_top = 0;
};

// Screen set-up, colours and status line.
void init_toolkit(Program& p);
void setup_screen(Program& p);
void set_colour(Program& p, uint8_t colour);
void set_blink(Program& p);
void clear_blink(Program& p);
void goto_column(Program& p, int column);
void hide_cursor(Program& p);
void show_cursor(Program& p);
void enter_full_screen(Program& p, int column, int row);
void leave_full_screen(Program& p);
void show_status(Program& p, std::string_view text);
void write_at(Program& p, int column, int row, uint8_t colour, uint8_t background, std::string_view text);
void clear_rows_below(Program& p);
void open_work_window(Program& p);

// Keys and prompts.
void get_key(Program& p);
void get_folded_key(Program& p);
void wait_exit_key(Program& p);
void ask_yes_no(Program& p);
void ask_yes_no_default(Program& p, uint8_t default_key);
void beep(Program& p);
// Reads and drops every key waiting in the keyboard buffer.
void flush_keyboard(Program& p);

// Line editor and number entry.
void edit_field(Program& p, int width, Text& text);
int32_t edit_number(Program& p, int width, int32_t value);
Text normalise_file_name(const Text& text);
Text hex_byte(uint8_t value);
void draw_field_dots(Program& p, int count);
void write_blanks(Program& p, int count);

// Pop-ups and menu items.
void draw_double_box(Program& p, int left, int top, int right, int bottom);
void open_popup(Program& p, int left, int top, int right, int bottom);
void close_popup(Program& p);
void draw_menu_item(Program& p, uint8_t colour, std::string_view text);
bool confirm_exit(Program& p, std::string_view name);
void show_message(Program& p, std::string_view text);

// Short writes on the console of the program.
void write(Program& p, std::string_view text);
inline void write(Program& p, const Text& text) { write(p, text.view()); }
void write_line(Program& p, std::string_view text = {});
inline void write_line(Program& p, const Text& text) { write_line(p, text.view()); }
void write_number(Program& p, int64_t value, int width = 0);
void go_to(Program& p, int column, int row);
void clear_window(Program& p);
