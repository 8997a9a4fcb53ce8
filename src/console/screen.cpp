// Screen set-up, colours and the status line.
#include "shell/program.h"

void init_toolkit(Program& p) {
  ToolkitState& t = p.toolkit;
  t.edit_any_character = true;
  t.edit_keep_open_when_full = true;
  t.extended_key = false;
  t.field_row = 1;
  t.field_column = 1;
  t.field_page = 1;
  t.box_colour = 7;
}

void setup_screen(Program& p) {
  ToolkitState& t = p.toolkit;
  t.colour_screen = (query_video_mode(p.console) & 0xFF) != 7;
  t.start_mode = console_mode(p.console);
  t.start_cursor_shape = query_cursor_shape(p.console);
  t.cursor_visible = t.start_cursor_shape != CURSOR_HIDDEN;
  uint16_t text_mode = t.start_mode & 0xFF;
  if (text_mode == 0) console_set_mode(p.console, 2);
  if (text_mode == 1) console_set_mode(p.console, 3);
  // A terminal has no tall font: the screen model is always 80x25.
  console_window(p.console, 1, 1, 80, 25);
  t.screen_segment = text_mode == 7 ? 0xB000 : 0xB800;
}

void set_colour(Program& p, uint8_t colour) {
  if (p.toolkit.colour_screen) {
    console_set_colour(p.console, colour);
  } else {
    console_set_colour(p.console, (colour & 0x08) ? 15 : 7);
  }
  if (colour >= 128) {
    set_blink(p);
  } else {
    clear_blink(p);
  }
}

void set_blink(Program& p) { console_set_attribute(p.console, static_cast<uint8_t>(console_attribute(p.console) | 0x80)); }
void clear_blink(Program& p) { console_set_attribute(p.console, static_cast<uint8_t>(console_attribute(p.console) & 0x7F)); }

void goto_column(Program& p, int column) { console_goto(p.console, column, console_row(p.console)); }

void hide_cursor(Program& p) {
  set_cursor_shape(p.console, CURSOR_HIDDEN);
  p.toolkit.cursor_visible = false;
}

void show_cursor(Program& p) {
  set_cursor_shape(p.console, p.toolkit.start_cursor_shape);
  p.toolkit.cursor_visible = true;
}

void enter_full_screen(Program& p, int column, int row) {
  p.toolkit.remembered_window = console_window_bounds(p.console);
  p.toolkit.remembered_column = console_column(p.console);
  p.toolkit.remembered_row = console_row(p.console);
  console_window(p.console, 1, 1, 80, 25);
  console_goto(p.console, column, row);
}

void leave_full_screen(Program& p) {
  const WindowBounds& w = p.toolkit.remembered_window;
  console_window(p.console, w.left, w.top, w.right, w.bottom);
  console_goto(p.console, p.toolkit.remembered_column, p.toolkit.remembered_row);
}

void show_status(Program& p, std::string_view text) {
  uint8_t remembered = console_attribute(p.console);
  console_set_background(p.console, 7);
  console_set_colour(p.console, 0);
  enter_full_screen(p, 1, 25);
  console_write(p.console, " Press ESC to Exit  ");
  if (p.toolkit.colour_screen) console_set_colour(p.console, 5);
  console_write(p.console, text);
  console_clear_eol(p.console);
  leave_full_screen(p);
  console_set_attribute(p.console, remembered);
}

void write_at(Program& p, int column, int row, uint8_t colour, uint8_t background, std::string_view text) {
  uint8_t remembered = console_attribute(p.console);
  console_set_background(p.console, background);
  set_colour(p, colour);
  enter_full_screen(p, column, row);
  console_write(p.console, text);
  leave_full_screen(p);
  console_set_attribute(p.console, remembered);
}

void clear_rows_below(Program& p) {
  int c = console_column(p.console);
  int r = console_row(p.console);
  if (r <= 25) {
    for (int n = r; n <= 25; ++n) {
      console_goto(p.console, 1, n);
      console_clear_eol(p.console);
    }
  }
  console_goto(p.console, c, r);
}

void open_work_window(Program& p) {
  console_window(p.console, WORK_WINDOW.left, WORK_WINDOW.top, WORK_WINDOW.right, WORK_WINDOW.bottom);
}

void write(Program& p, std::string_view text) { console_write(p.console, text); }
void write_line(Program& p, std::string_view text) { console_write_line(p.console, text); }
void write_number(Program& p, int64_t value, int width) { console_write(p.console, number_text(value, width)); }
void go_to(Program& p, int column, int row) { console_goto(p.console, column, row); }
void clear_window(Program& p) { console_clear(p.console); }
