// Pop-up windows that give the screen back byte for byte, and menu items.
#include "console/toolkit.h"

namespace {

// popup_top is the index of the last byte held, so slot 0 stays unused and 0 means an empty stack.
// A byte that finds the stack full is dropped, which is why open_popup checks the whole frame
// first.
void push(Console& screen, uint8_t byte) {
  ToolkitState& t = screen.toolkit;
  if (t.popup_top < POPUP_STACK_SIZE) t.popup_stack[++t.popup_top] = byte;
}

// Column and row count from the current window. A glyph put in the window's last cell wraps and
// scrolls the window.
void put_at(Console& screen, int column, int row, uint8_t ch) {
  console_goto(screen.text, column, row);
  console_write_char(screen.text, ch);
}

// The bytes a pop-up of these corners saves, with its six bookkeeping bytes.
int frame_bytes(int left, int top, int right, int bottom) { return (bottom - top + 1) * (right - left + 1) * 2 + 6; }

}  // namespace

// Takes window-relative corners, which equal screen positions under open_popup's full window. The
// border keeps the current background, and the caller's attribute is put back at the end.
void draw_double_box(Console& screen, int left, int top, int right, int bottom) {
  uint8_t remembered = console_attribute(screen.text);
  console_set_colour(screen.text, screen.toolkit.colour_screen ? screen.toolkit.box_colour : 15);
  put_at(screen, left, top, 201);
  put_at(screen, right, top, 187);
  put_at(screen, left, bottom, 200);
  put_at(screen, right, bottom, 188);
  for (int x = left + 1; x <= right - 1; ++x) {
    put_at(screen, x, top, 205);
    put_at(screen, x, bottom, 205);
  }
  for (int y = top + 1; y <= bottom - 1; ++y) {
    put_at(screen, left, y, 186);
    put_at(screen, right, y, 186);
  }
  console_set_attribute(screen.text, remembered);
}

void open_popup(Console& screen, int left, int top, int right, int bottom) {
  // The full window makes the box's coordinates absolute, and setting it settles counted scrolls,
  // so the cells read directly below are current.
  console_window(screen.text, 1, 1, 80, 25);
  // A pop-up that would not fit the stack is drawn without saving; none of ours comes near it.
  bool fits = screen.toolkit.popup_top + frame_bytes(left, top, right, bottom) <= POPUP_STACK_SIZE;
  if (fits) {
    int count = 0;
    for (int row = top; row <= bottom; ++row) {
      for (int offset = cell_offset(left, row); offset <= attribute_offset(right, row); ++offset) {
        push(screen, screen.text.screen_cells[offset]);
        ++count;
      }
    }
    // The corners and the length go on top of the cells, where close_popup finds them first. For
    // 20,10 to 60,14 the cells take 5 * 41 * 2 = 410 bytes; the length stored is 415, as 1 and
    // 159, and leaves out its own last byte.
    push(screen, static_cast<uint8_t>(left));
    push(screen, static_cast<uint8_t>(top));
    push(screen, static_cast<uint8_t>(right));
    push(screen, static_cast<uint8_t>(bottom));
    push(screen, static_cast<uint8_t>((count + 5) / 256));
    push(screen, static_cast<uint8_t>((count + 5) % 256));
  }
  draw_double_box(screen, left, top, right, bottom);
  console_window(screen.text, left + 1, top + 1, right - 1, bottom - 1);
  console_clear(screen.text);
}

// Restores cells and window but neither attribute nor cursor, which the callers put back
// afterwards.
void close_popup(Console& screen) {
  ToolkitState& t = screen.toolkit;
  // The saved cells go straight back into the screen.
  console_settle(screen.text);
  if (t.popup_top == 0) {
    console_window(screen.text, 1, 1, 80, 25);
    return;
  }
  const uint8_t* s = t.popup_stack;
  int top_index = t.popup_top;
  int n = 256 * s[top_index - 1] + s[top_index];
  int bottom = s[top_index - 2], right = s[top_index - 3], top = s[top_index - 4], left = s[top_index - 5];
  // The length misses one byte, hence the extra 1: with 415 stored, 416 bytes come off.
  int below = top_index - n - 1;
  int from = below + 1;
  for (int row = top; row <= bottom; ++row) {
    for (int offset = cell_offset(left, row); offset <= attribute_offset(right, row); ++offset) {
      screen.text.screen_cells[offset] = s[from++];
    }
  }
  t.popup_top = static_cast<uint16_t>(below);
  // A frame still on the stack belongs to the pop-up beneath, so its inside becomes the window
  // again.
  if (t.popup_top > 0) {
    int l = s[t.popup_top - 5], tp = s[t.popup_top - 4], r = s[t.popup_top - 3], b = s[t.popup_top - 2];
    console_window(screen.text, l + 1, tp + 1, r - 1, b - 1);
  } else {
    console_window(screen.text, 1, 1, 80, 25);
  }
  // The cells were written past the console functions, so the device has to be told here.
  screen.device.screen_changed();
}

// Draws a three-row box, two cells wider than the text, from the cursor and returns the cursor to
// its top left corner. Only the text takes the given colour.
void draw_menu_item(Console& screen, uint8_t colour, std::string_view text) {
  int x = console_column(screen.text);
  int y = console_row(screen.text);
  int length = static_cast<int>(text.size());
  uint8_t remembered = console_attribute(screen.text);
  console_write_char(screen.text, 218);
  for (int i = 0; i < length; ++i) console_write_char(screen.text, 196);
  console_write_char(screen.text, 191);
  console_goto(screen.text, x, y + 1);
  console_write_char(screen.text, 179);
  set_colour(screen, colour);
  console_write(screen.text, text);
  console_set_attribute(screen.text, remembered);
  console_write_char(screen.text, 179);
  console_goto(screen.text, x, y + 2);
  console_write_char(screen.text, 192);
  for (int i = 0; i < length; ++i) console_write_char(screen.text, 196);
  console_write_char(screen.text, 217);
  console_goto(screen.text, x, y);
}

namespace {

// The colours both pop-ups share: red (white on a monochrome screen) on grey or black.
void popup_colours(Console& screen) {
  if (screen.toolkit.colour_screen) {
    console_set_background(screen.text, 7);
  } else {
    console_set_background(screen.text, 0);
  }
  // Overwrites the shared box colour, so callers save it beforehand. A monochrome box ignores it
  // and uses 15.
  screen.toolkit.box_colour = 0;
}

}  // namespace

bool confirm_exit(Console& screen, std::string_view name) {
  bool was_hidden = !screen.toolkit.cursor_visible;
  if (was_hidden) show_cursor(screen);
  uint8_t attribute = console_attribute(screen.text);
  bool keep_open = screen.toolkit.edit_keep_open_when_full;
  uint8_t box_colour = screen.toolkit.box_colour;
  // Window-relative, so they are put back only after close_popup has set the window.
  int column = console_column(screen.text), row = console_row(screen.text);

  popup_colours(screen);
  if (screen.toolkit.colour_screen) {
    console_set_colour(screen.text, 4);
  } else {
    set_colour(screen, 15);
  }
  open_popup(screen, 20, 10, 60, 14);
  write_line(screen);
  write(screen, "  Do you want to Exit this ");
  write(screen, name);
  write(screen, "? N");
  // Steps back onto the N without erasing it, so the answer is typed over the default. The inside
  // is 39 cells wide and the fixed text takes 30, so a name of up to 8 characters keeps the N off
  // the wrapping last column.
  console_write_char(screen.text, 8);
  console_write_char(screen.text, 7);
  Text answer("N");
  screen.toolkit.edit_keep_open_when_full = false;
  edit_field(screen, 1, answer);
  // Anything but a single Y or y counts as no.
  bool yes = answer.length == 1 && (answer.at(0) == 'Y' || answer.at(0) == 'y');

  close_popup(screen);
  console_set_attribute(screen.text, attribute);
  screen.toolkit.edit_keep_open_when_full = keep_open;
  console_goto(screen.text, column, row);
  screen.toolkit.box_colour = box_colour;
  if (was_hidden) hide_cursor(screen);
  return yes;
}

void show_message(Console& screen, std::string_view text) {
  if (text.empty()) return;
  uint8_t attribute = console_attribute(screen.text);
  uint8_t box_colour = screen.toolkit.box_colour;
  int column = console_column(screen.text), row = console_row(screen.text);

  popup_colours(screen);
  set_colour(screen, screen.toolkit.colour_screen ? 4 : 15);
  open_popup(screen, 19, 10, 61, 14);
  write_line(screen);
  write(screen, " ");
  write(screen, text);
  write_line(screen);
  // The inside has three rows and the text stands on the second, so this second line break scrolls
  // it to the first and leaves the last for the prompt. That holds for up to 39 characters; a
  // longer text wraps and scrolls further.
  write_line(screen);
  write(screen, "       Press any key to Continue ");
  console_write_char(screen.text, 7);
  get_key(screen);
  // Keeps the key that dismissed the message from being found in last_key by the caller.
  screen.toolkit.last_key = KEY_BLANK;

  close_popup(screen);
  console_set_attribute(screen.text, attribute);
  // Comes before the goto, since the saved position counts from the window in force.
  open_work_window(screen);
  console_goto(screen.text, column, row);
  screen.toolkit.box_colour = box_colour;
}
