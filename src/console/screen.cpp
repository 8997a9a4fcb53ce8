// Screen set-up, colours and the status line.
#include "console/toolkit.h"

// Resets only the editor, key-flag and box-colour fields. The screen mode, cursor shape and colour
// flag come from setup_screen, and the pop-up stack is left as it stands.
void init_toolkit(Console& screen) {
  ToolkitState& t = screen.toolkit;
  t.edit_any_character = true;
  t.edit_keep_open_when_full = true;
  t.extended_key = false;
  t.field_row = 1;
  t.field_column = 1;
  t.field_page = 1;
  t.box_colour = 7;
}

void setup_screen(Console& screen) {
  ToolkitState& t = screen.toolkit;
  // Only the low byte of the mode counts, and 7 is the monochrome text mode; set_colour and
  // show_status choose their colours by this flag.
  t.colour_screen = (query_video_mode(screen.text) & 0xFF) != 7;
  t.start_mode = console_mode(screen.text);
  t.start_cursor_shape = query_cursor_shape(screen.text);
  t.cursor_visible = t.start_cursor_shape != CURSOR_HIDDEN;
  uint16_t text_mode = t.start_mode & 0xFF;
  // Modes 0 and 1 are the 40-column text modes, so each is swapped for its 80-column counterpart.
  // start_mode keeps the value read before the swap.
  if (text_mode == 0) console_set_mode(screen.text, 2);
  if (text_mode == 1) console_set_mode(screen.text, 3);
  // A terminal has no tall font: the screen model is always 80x25.
  console_window(screen.text, 1, 1, 80, 25);
  t.screen_segment = text_mode == 7 ? 0xB000 : 0xB800;
}

// On a monochrome screen only the intensity bit survives: 12 becomes 15 and 4 becomes 7. Values
// from 128 up also blink, so 140 gives 15 with blink; a lower value clears blink left by an
// earlier call.
void set_colour(Console& screen, uint8_t colour) {
  if (screen.toolkit.colour_screen) {
    console_set_colour(screen.text, colour);
  } else {
    console_set_colour(screen.text, (colour & 0x08) ? 15 : 7);
  }
  if (colour >= 128) {
    set_blink(screen);
  } else {
    clear_blink(screen);
  }
}

void set_blink(Console& screen) {
  console_set_attribute(screen.text, static_cast<uint8_t>(console_attribute(screen.text) | 0x80));
}
void clear_blink(Console& screen) {
  console_set_attribute(screen.text, static_cast<uint8_t>(console_attribute(screen.text) & 0x7F));
}

void goto_column(Console& screen, int column) { console_goto(screen.text, column, console_row(screen.text)); }

void hide_cursor(Console& screen) {
  set_cursor_shape(screen.text, CURSOR_HIDDEN);
  screen.toolkit.cursor_visible = false;
}

void show_cursor(Console& screen) {
  set_cursor_shape(screen.text, screen.toolkit.start_cursor_shape);
  screen.toolkit.cursor_visible = true;
}

// There is one set of remembered values, so calls must not nest: a second enter before
// leave_full_screen would overwrite the caller's window and cursor.
void enter_full_screen(Console& screen, int column, int row) {
  screen.toolkit.remembered_window = console_window_bounds(screen.text);
  screen.toolkit.remembered_column = console_column(screen.text);
  screen.toolkit.remembered_row = console_row(screen.text);
  console_window(screen.text, 1, 1, 80, 25);
  console_goto(screen.text, column, row);
}

void leave_full_screen(Console& screen) {
  const WindowBounds& w = screen.toolkit.remembered_window;
  // The cursor position was read while this window was in force, so the window goes back first.
  console_window(screen.text, w.left, w.top, w.right, w.bottom);
  console_goto(screen.text, screen.toolkit.remembered_column, screen.toolkit.remembered_row);
}

void show_status(Console& screen, std::string_view text) {
  uint8_t remembered = console_attribute(screen.text);
  console_set_background(screen.text, 7);
  console_set_colour(screen.text, 0);
  enter_full_screen(screen, 1, 25);
  // This prompt fills 20 columns, so the text starts at column 21 and has 60 left on the row.
  console_write(screen.text, " Press ESC to Exit  ");
  if (screen.toolkit.colour_screen) console_set_colour(screen.text, 5);
  console_write(screen.text, text);
  console_clear_eol(screen.text);
  leave_full_screen(screen);
  console_set_attribute(screen.text, remembered);
}

// Column and row count from the corner of the whole screen, whatever window is open; the caller's
// window, cursor and attribute are put back afterwards.
void write_at(Console& screen, int column, int row, uint8_t colour, uint8_t background, std::string_view text) {
  uint8_t remembered = console_attribute(screen.text);
  console_set_background(screen.text, background);
  set_colour(screen, colour);
  enter_full_screen(screen, column, row);
  console_write(screen.text, text);
  leave_full_screen(screen);
  console_set_attribute(screen.text, remembered);
}

// Clears the cursor's own row from column 1 too, not just from the cursor on; started on row 9, it
// clears 17 rows.
void clear_rows_below(Console& screen) {
  int c = console_column(screen.text);
  int r = console_row(screen.text);
  if (r <= 25) {
    for (int n = r; n <= 25; ++n) {
      console_goto(screen.text, 1, n);
      console_clear_eol(screen.text);
    }
  }
  console_goto(screen.text, c, r);
}

void open_work_window(Console& screen) {
  console_window(screen.text, WORK_WINDOW.left, WORK_WINDOW.top, WORK_WINDOW.right, WORK_WINDOW.bottom);
}

void write(Console& screen, std::string_view text) { console_write(screen.text, text); }
void write_line(Console& screen, std::string_view text) { console_write_line(screen.text, text); }
void write_number(Console& screen, int64_t value, int width) { console_write(screen.text, number_text(value, width)); }
void go_to(Console& screen, int column, int row) { console_goto(screen.text, column, row); }
void clear_window(Console& screen) { console_clear(screen.text); }
