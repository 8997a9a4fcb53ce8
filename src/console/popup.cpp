// Pop-up windows that give the screen back byte for byte, and menu items.
#include "shell/program.h"

namespace {

void push(Program& p, uint8_t byte) {
  ToolkitState& t = p.toolkit;
  if (t.popup_top < POPUP_STACK_SIZE) t.popup_stack[++t.popup_top] = byte;
}

void put_at(Program& p, int column, int row, uint8_t ch) {
  console_goto(p.console, column, row);
  console_write_char(p.console, ch);
}

// The bytes a pop-up of these corners saves, with its six bookkeeping bytes.
int frame_bytes(int left, int top, int right, int bottom) { return (bottom - top + 1) * (right - left + 1) * 2 + 6; }

}  // namespace

void draw_double_box(Program& p, int left, int top, int right, int bottom) {
  uint8_t remembered = console_attribute(p.console);
  console_set_colour(p.console, p.toolkit.colour_screen ? p.toolkit.box_colour : 15);
  put_at(p, left, top, 201);
  put_at(p, right, top, 187);
  put_at(p, left, bottom, 200);
  put_at(p, right, bottom, 188);
  for (int x = left + 1; x <= right - 1; ++x) {
    put_at(p, x, top, 205);
    put_at(p, x, bottom, 205);
  }
  for (int y = top + 1; y <= bottom - 1; ++y) {
    put_at(p, left, y, 186);
    put_at(p, right, y, 186);
  }
  console_set_attribute(p.console, remembered);
}

void open_popup(Program& p, int left, int top, int right, int bottom) {
  console_window(p.console, 1, 1, 80, 25);
  // A pop-up that would not fit the stack is drawn without saving; none of ours comes near it.
  bool fits = p.toolkit.popup_top + frame_bytes(left, top, right, bottom) <= POPUP_STACK_SIZE;
  if (fits) {
    int count = 0;
    for (int row = top; row <= bottom; ++row) {
      for (int offset = cell_offset(left, row); offset <= attribute_offset(right, row); ++offset) {
        push(p, p.console.screen_cells[offset]);
        ++count;
      }
    }
    push(p, static_cast<uint8_t>(left));
    push(p, static_cast<uint8_t>(top));
    push(p, static_cast<uint8_t>(right));
    push(p, static_cast<uint8_t>(bottom));
    push(p, static_cast<uint8_t>((count + 5) / 256));
    push(p, static_cast<uint8_t>((count + 5) % 256));
  }
  draw_double_box(p, left, top, right, bottom);
  console_window(p.console, left + 1, top + 1, right - 1, bottom - 1);
  console_clear(p.console);
}

void close_popup(Program& p) {
  ToolkitState& t = p.toolkit;
  if (t.popup_top == 0) {
    console_window(p.console, 1, 1, 80, 25);
    return;
  }
  const uint8_t* s = t.popup_stack;
  int top_index = t.popup_top;
  int n = 256 * s[top_index - 1] + s[top_index];
  int bottom = s[top_index - 2], right = s[top_index - 3], top = s[top_index - 4], left = s[top_index - 5];
  int below = top_index - n - 1;
  int from = below + 1;
  for (int row = top; row <= bottom; ++row) {
    for (int offset = cell_offset(left, row); offset <= attribute_offset(right, row); ++offset) {
      p.console.screen_cells[offset] = s[from++];
    }
  }
  t.popup_top = static_cast<uint16_t>(below);
  if (t.popup_top > 0) {
    int l = s[t.popup_top - 5], tp = s[t.popup_top - 4], r = s[t.popup_top - 3], b = s[t.popup_top - 2];
    console_window(p.console, l + 1, tp + 1, r - 1, b - 1);
  } else {
    console_window(p.console, 1, 1, 80, 25);
  }
  p.device.screen_changed();
}

void draw_menu_item(Program& p, uint8_t colour, std::string_view text) {
  int x = console_column(p.console);
  int y = console_row(p.console);
  int length = static_cast<int>(text.size());
  uint8_t remembered = console_attribute(p.console);
  console_write_char(p.console, 218);
  for (int i = 0; i < length; ++i) console_write_char(p.console, 196);
  console_write_char(p.console, 191);
  console_goto(p.console, x, y + 1);
  console_write_char(p.console, 179);
  set_colour(p, colour);
  console_write(p.console, text);
  console_set_attribute(p.console, remembered);
  console_write_char(p.console, 179);
  console_goto(p.console, x, y + 2);
  console_write_char(p.console, 192);
  for (int i = 0; i < length; ++i) console_write_char(p.console, 196);
  console_write_char(p.console, 217);
  console_goto(p.console, x, y);
}

// The colours both pop-ups share: red (white on a monochrome screen) on grey or black.
static void popup_colours(Program& p) {
  if (p.toolkit.colour_screen) {
    console_set_background(p.console, 7);
  } else {
    console_set_background(p.console, 0);
  }
  p.toolkit.box_colour = 0;
}

bool confirm_exit(Program& p, std::string_view name) {
  bool was_hidden = !p.toolkit.cursor_visible;
  if (was_hidden) show_cursor(p);
  uint8_t attribute = console_attribute(p.console);
  bool keep_open = p.toolkit.edit_keep_open_when_full;
  uint8_t box_colour = p.toolkit.box_colour;
  int column = console_column(p.console), row = console_row(p.console);

  popup_colours(p);
  if (p.toolkit.colour_screen) {
    console_set_colour(p.console, 4);
  } else {
    set_colour(p, 15);
  }
  open_popup(p, 20, 10, 60, 14);
  write_line(p);
  write(p, "  Do you want to Exit this ");
  write(p, name);
  write(p, "? N");
  console_write_char(p.console, 8);
  console_write_char(p.console, 7);
  Text answer("N");
  p.toolkit.edit_keep_open_when_full = false;
  edit_field(p, 1, answer);
  bool yes = answer.length == 1 && (answer.at(0) == 'Y' || answer.at(0) == 'y');

  close_popup(p);
  console_set_attribute(p.console, attribute);
  p.toolkit.edit_keep_open_when_full = keep_open;
  console_goto(p.console, column, row);
  p.toolkit.box_colour = box_colour;
  if (was_hidden) hide_cursor(p);
  return yes;
}

void show_message(Program& p, std::string_view text) {
  if (text.empty()) return;
  uint8_t attribute = console_attribute(p.console);
  uint8_t box_colour = p.toolkit.box_colour;
  int column = console_column(p.console), row = console_row(p.console);

  popup_colours(p);
  set_colour(p, p.toolkit.colour_screen ? 4 : 15);
  open_popup(p, 19, 10, 61, 14);
  write_line(p);
  write(p, " ");
  write(p, text);
  write_line(p);
  write_line(p);
  write(p, "       Press any key to Continue ");
  console_write_char(p.console, 7);
  get_key(p);
  p.toolkit.last_key = KEY_BLANK;

  close_popup(p);
  console_set_attribute(p.console, attribute);
  open_work_window(p);
  console_goto(p.console, column, row);
  p.toolkit.box_colour = box_colour;
}
