// Keyboard reading and the yes/no prompts.
#include "console/toolkit.h"

namespace {

uint8_t upper_key(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

void read_one(Console& screen, bool fold) {
  screen.toolkit.extended_key = false;
  uint8_t c = upper_key(read_key(screen.text));
  if (c == KEY_EXTENDED) {
    c = read_key(screen.text);
    screen.toolkit.extended_key = true;
    if (fold && c < FOLD_OFFSET) c = static_cast<uint8_t>(c + FOLD_OFFSET);
  }
  screen.toolkit.last_key = c;
}

}  // namespace

void get_key(Console& screen) { read_one(screen, false); }
void get_folded_key(Console& screen) { read_one(screen, true); }

void wait_exit_key(Console& screen) {
  write_line(screen);
  write(screen, " Press any key to Exit");
  get_key(screen);
}

void ask_yes_no(Console& screen) {
  do {
    get_folded_key(screen);
  } while (screen.toolkit.last_key != KEY_ESC && screen.toolkit.last_key != 'N' && screen.toolkit.last_key != 'Y');
  write(screen, screen.toolkit.last_key == 'Y' ? "Y" : "N");
}

void ask_yes_no_default(Console& screen, uint8_t default_key) {
  console_write_char(screen.text, default_key);
  console_write_char(screen.text, 8);
  uint8_t& key = screen.toolkit.last_key;
  do {
    get_folded_key(screen);
  } while (key != KEY_ENTER && key != KEY_ESC && key != 'N' && key != 'Y');
  if (key == KEY_ENTER) key = default_key;
  write(screen, key == 'Y' ? "Y" : "N");
}

// The terminal's bell, without a pause: a file naming hundreds of notes
// outside the piano must not hold its listing for 20 ms a note.
void beep(Console& screen) { console_write_char(screen.text, 7); }

void flush_keyboard(Console& screen) {
  while (key_waiting_now(screen.text)) read_key(screen.text);
}
