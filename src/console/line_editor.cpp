// The line editor of every field, number entry, base file names and hex bytes.
#include <cstdlib>

#include "console/toolkit.h"

namespace {

// State of one edit, shared by the key handlers. Between keys 0 <= place <= length <= width <=
// TEXT_CAPACITY holds; place equals width only in a full field, where the cursor is drawn on the
// last character instead of after it.
struct Field {
  int start_column, start_row, width;
  int length, place;  // characters held, characters before the cursor
  // The spare places matter to Ins, which refers to the character after the cursor's, an index
  // that can reach TEXT_CAPACITY.
  char chars[TEXT_CAPACITY + 2];
};

// The cursor stands after the characters before it, or on the last place of a full field.
void place_cursor(Console& screen, const Field& f, int place) {
  int offset = place >= f.width ? f.width - 1 : place;
  console_goto(screen.text, f.start_column + offset, f.start_row);
}

void put_char(Console& screen, char c) { console_write_char(screen.text, static_cast<uint8_t>(c)); }

// Moves the characters after the cursor one place left and leaves a dot behind them.
void close_gap(Console& screen, Field& f) {
  // Needs place < length. Each printed character moves the console cursor on, so the loop ends on
  // the old last place, where the dot goes. With "ABCD" and place 1 it prints "CD" over "BC" and a
  // dot over the old "D".
  console_goto(screen.text, f.start_column + f.place, f.start_row);
  for (int i = f.place + 1; i < f.length; ++i) {
    f.chars[i - 1] = f.chars[i];
    put_char(screen, f.chars[i - 1]);
  }
  draw_field_dots(screen, 1);
  f.chars[f.length - 1] = ' ';
  --f.length;
  console_goto(screen.text, f.start_column + f.place, f.start_row);
}

// Backspace with the cursor at the end of the text.
void erase_last(Console& screen, Field& f) {
  f.chars[f.length - 1] = ' ';
  // In a full field the cursor already stands on the last character, so only a shorter text needs
  // the step back.
  if (f.place != f.width) console_goto(screen.text, f.start_column + f.place - 1, f.start_row);
  --f.place;
  --f.length;
  draw_field_dots(screen, 1);
}

// Acts on a key with a character; returns true when it ends the edit.
bool character_key(Console& screen, Field& f, uint8_t key) {
  ToolkitState& t = screen.toolkit;
  switch (key) {
    case KEY_ENTER:
      // The handlers only step the row, column and page counters; nothing here checks their range,
      // so the caller must.
      ++t.field_row;
      return true;
    case KEY_ESC:
      return true;
    case KEY_TAB:
      ++t.field_column;
      t.field_row = 1;
      return true;
    case KEY_BACKSPACE:
      if (f.place == 0) return false;
      if (f.place == f.length) {
        erase_last(screen, f);
      } else {
        // Backspace inside the text is a step left followed by the same gap closing that Del uses.
        --f.place;
        close_gap(screen, f);
      }
      return false;
    case KEY_CTRL_BACKSPACE:
      f.place = 0;
      // The old characters stay in the array but are not read again: length grows only as new ones
      // are written.
      f.length = 0;
      console_goto(screen.text, f.start_column, f.start_row);
      draw_field_dots(screen, f.width);
      return false;
    default:
      break;
  }
  bool digit = key >= '0' && key <= '9';
  if (key >= 32 && key <= 126 && (t.edit_any_character || digit)) {
    // Typing overwrites; length grows only when place passes it. With place 3 of length 3 both
    // become 4, while with place 1 only that character changes. In a full field kept open, place
    // stays at width and the last character is replaced.
    if (f.place < f.width) ++f.place;
    if (f.place > f.length) ++f.length;
    put_char(screen, static_cast<char>(key));
    f.chars[f.place - 1] = static_cast<char>(key);
    if (f.place == f.width) console_goto(screen.text, f.start_column + f.width - 1, f.start_row);
  } else {
    beep(screen);
  }
  return false;
}

// Acts on a key without a character (its raw scan code); true when it ends the edit.
bool extended_key(Console& screen, Field& f, uint8_t scan) {
  ToolkitState& t = screen.toolkit;
  switch (scan) {
    case SCAN_SHIFT_TAB:
      t.field_row = 1;
      --t.field_column;
      return true;
    case SCAN_HOME:
      f.place = 0;
      place_cursor(screen, f, 0);
      return false;
    case SCAN_END:
      f.place = f.length;
      place_cursor(screen, f, f.length);
      return false;
    case SCAN_UP:
      --t.field_row;
      return true;
    case SCAN_DOWN:
      ++t.field_row;
      return true;
    case SCAN_PGUP:
    case SCAN_PGDN:
      t.field_page = static_cast<int16_t>(t.field_page + (scan == SCAN_PGUP ? -1 : 1));
      t.field_column = 1;
      t.field_row = 1;
      return true;
    case SCAN_LEFT:
      if (f.place == 0) {
        --t.field_row;
        return true;
      }
      // At place == width the cursor is drawn on the last character, so one step left on screen is
      // two in place: 8 of 8 goes to 6. In a field one wide this gives -1, which leaves the field.
      f.place -= f.place == f.width ? 2 : 1;
      if (f.place < 0) {
        f.place = 0;
        --t.field_row;
        return true;
      }
      place_cursor(screen, f, f.place);
      return false;
    case SCAN_RIGHT:
      if (f.place >= f.length) {
        ++t.field_row;
        return true;
      }
      ++f.place;
      if (f.place == f.width) {
        ++t.field_row;
        return true;
      }
      place_cursor(screen, f, f.place);
      return false;
    case SCAN_INS:
      if (f.length < f.width) {
        // Copies from the end down so that no character is overwritten before it has moved. A full
        // field ignores Ins, since its last character would be lost.
        for (int i = f.length; i > f.place; --i) f.chars[i] = f.chars[i - 1];
        f.chars[f.place] = ' ';
        ++f.length;
        char& moved = f.chars[f.place + 1];
        // The letter pushed right now follows a blank and becomes a capital: Ins at place 1 of
        // "ab" gives "a B".
        if (f.place + 1 < f.length && moved >= 'a' && moved <= 'z') moved = static_cast<char>(moved - 32);
        console_goto(screen.text, f.start_column + f.place, f.start_row);
        for (int i = f.place; i < f.length; ++i) put_char(screen, f.chars[i]);
        console_goto(screen.text, f.start_column + f.place, f.start_row);
      }
      return false;
    case SCAN_DEL:
      if (f.place < f.length) {
        close_gap(screen, f);
      } else if (f.length > 0) {
        erase_last(screen, f);
      }
      return false;
    default:
      return false;
  }
}

}  // namespace

// Ends with as many backspaces as dots, so the cursor is back where it began; edit_field reads its
// start column after this call.
void draw_field_dots(Console& screen, int count) {
  uint8_t remembered = console_attribute(screen.text);
  console_dim(screen.text);
  for (int i = 0; i < count; ++i) console_write_char(screen.text, FIELD_DOT);
  for (int i = 0; i < count; ++i) console_write_char(screen.text, 8);
  console_set_attribute(screen.text, remembered);
}

void write_blanks(Console& screen, int count) {
  for (int i = 0; i < count; ++i) console_write_char(screen.text, ' ');
}

void edit_field(Console& screen, int width, Text& text) {
  ToolkitState& t = screen.toolkit;
  if (width < 1) width = 1;
  if (width > TEXT_CAPACITY) width = TEXT_CAPACITY;
  draw_field_dots(screen, width);
  Field f{};
  f.start_column = console_column(screen.text);
  f.start_row = console_row(screen.text);
  f.width = width;
  f.length = text.length < width ? text.length : width;
  for (int i = 0; i < TEXT_CAPACITY + 2; ++i) f.chars[i] = i < text.length ? text.chars[i] : ' ';
  for (int i = 0; i < f.length; ++i) put_char(screen, f.chars[i]);
  // Coming back into a field with Left puts the cursor at the end of its text.
  f.place = (t.extended_key && t.last_key == SCAN_LEFT) ? f.length : 0;
  place_cursor(screen, f, f.place);

  for (;;) {
    t.extended_key = false;
    uint8_t key = read_key(screen.text);
    if (key >= 'a' && key <= 'z') key = static_cast<uint8_t>(key - 32);
    bool ended;
    if (key == KEY_EXTENDED) {
      key = read_key(screen.text);
      t.extended_key = true;
      t.last_key = key;
      ended = extended_key(screen, f, key);
    } else {
      t.last_key = key;
      ended = character_key(screen, f, key);
    }
    // Tested after a key, so a full field entered with Left still gets one. Reaching the last
    // place by typing ends the edit without changing field_row.
    if (ended || (f.place == f.width && !t.edit_keep_open_when_full)) break;
  }

  // Runs for every ending, Esc included: the caller gets the edited text and can tell Esc by
  // last_key. Starting text beyond width is dropped.
  text.clear();
  for (int i = 0; i < f.length; ++i) text.add_char(static_cast<uint8_t>(f.chars[i]));
  console_goto(screen.text, f.start_column + f.length, f.start_row);
  // Covers the dots left after the text and leaves the cursor just past the field.
  write_blanks(screen, width - f.length);
}

// Returns the starting value when the text is empty, has a blank between digits or does not fit 32
// bits.
int32_t edit_number(Console& screen, int width, int32_t value) {
  Text text = number_text(value);
  screen.toolkit.edit_any_character = false;
  edit_field(screen, width, text);
  screen.toolkit.edit_any_character = true;

  std::string_view s = text.view();
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  // Only digits can be typed, so a minus sign can come only from the starting text; leading blanks
  // can come from Ins.
  bool negative = !s.empty() && s.front() == '-';
  if (negative) s.remove_prefix(1);
  if (s.empty()) return value;
  int64_t number = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return value;
    number = number * 10 + (c - '0');
    // Lets 2147483648 through because its negative is INT32_MIN; the positive is refused below.
    // Stopping here also keeps the 64-bit sum from overflowing.
    if (number > 2147483648LL) return value;
  }
  if (negative) number = -number;
  if (number > INT32_MAX || number < INT32_MIN) return value;
  return static_cast<int32_t>(number);
}

// Gives a base name of at most 8 characters: "my song.mid" becomes "MY_SONG_MID", is cut to
// "MY_SONG_" and ends as "MY_SONG". The result is empty when every character is replaced.
Text normalise_file_name(const Text& text) {
  Text out;
  for (int i = 0; i < text.length; ++i) {
    uint8_t c = text.at(i);
    bool replaced = c <= 32 || c == 34 || c == 42 || c == 43 || c == 44 || c == 46 || c == 47 || (c >= 58 && c <= 63) ||
                    (c >= 91 && c <= 94) || c == 124;
    if (replaced) c = '_';
    if (c >= 'a' && c <= 'z') c = static_cast<uint8_t>(c - 32);
    out.add_char(c);
  }
  // Leading underscores go before the cut so that they use none of the 8 places; trailing ones go
  // after it, as the cut can expose one.
  int first = 0;
  while (first < out.length && out.chars[first] == '_') ++first;
  Text cut;
  for (int i = first; i < out.length && cut.length < 8; ++i) cut.add_char(out.at(i));
  while (!cut.empty() && cut.chars[cut.length - 1] == '_') cut.cut(cut.length - 1);
  return cut;
}
