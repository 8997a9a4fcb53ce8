// The console toolkit: screen set-up, colours and the status line; keys and
// yes/no prompts; the line editor and number entry; pop-ups and menu items.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "terminal/console_device.h"
#include "terminal/pc_keys.h"
#include "terminal/text_console.h"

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

// What every toolkit call works on: the screen model, the toolkit's own state
// and the device that shows the screen and gives the keys.
struct Console {
  TextConsole& text;
  ToolkitState& toolkit;
  ConsoleDevice& device;
};

// Screen set-up, colours and status line.
void init_toolkit(Console& screen);
void setup_screen(Console& screen);
void set_colour(Console& screen, uint8_t colour);
void set_blink(Console& screen);
void clear_blink(Console& screen);
void goto_column(Console& screen, int column);
void hide_cursor(Console& screen);
void show_cursor(Console& screen);
void enter_full_screen(Console& screen, int column, int row);
void leave_full_screen(Console& screen);
void show_status(Console& screen, std::string_view text);
void write_at(Console& screen, int column, int row, uint8_t colour, uint8_t background, std::string_view text);
void clear_rows_below(Console& screen);
void open_work_window(Console& screen);

// Keys and prompts.
void get_key(Console& screen);
void get_folded_key(Console& screen);
void wait_exit_key(Console& screen);
void ask_yes_no(Console& screen);
void ask_yes_no_default(Console& screen, uint8_t default_key);
void beep(Console& screen);
// Reads and drops every key waiting in the keyboard buffer.
void flush_keyboard(Console& screen);

// Line editor and number entry.
void edit_field(Console& screen, int width, Text& text);
int32_t edit_number(Console& screen, int width, int32_t value);
Text normalise_file_name(const Text& text);
void draw_field_dots(Console& screen, int count);
void write_blanks(Console& screen, int count);

// Pop-ups and menu items.
void draw_double_box(Console& screen, int left, int top, int right, int bottom);
void open_popup(Console& screen, int left, int top, int right, int bottom);
void close_popup(Console& screen);
void draw_menu_item(Console& screen, uint8_t colour, std::string_view text);
bool confirm_exit(Console& screen, std::string_view name);
void show_message(Console& screen, std::string_view text);

// Short writes on the console of the program.
void write(Console& screen, std::string_view text);
inline void write(Console& screen, const Text& text) { write(screen, text.view()); }
void write_line(Console& screen, std::string_view text = {});
inline void write_line(Console& screen, const Text& text) { write_line(screen, text.view()); }
void write_number(Console& screen, int64_t value, int width = 0);
void go_to(Console& screen, int column, int row);
void clear_window(Console& screen);
