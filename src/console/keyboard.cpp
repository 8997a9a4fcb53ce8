// Keyboard reading and the yes/no prompts.
#include "shell/program.h"

namespace {

uint8_t upper_key(uint8_t c) { return (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 32) : c; }

void read_one(Program& p, bool fold) {
  p.toolkit.extended_key = false;
  uint8_t c = upper_key(read_key(p.console));
  if (c == 0) {
    c = read_key(p.console);
    p.toolkit.extended_key = true;
    if (fold && c < FOLD_OFFSET) c = static_cast<uint8_t>(c + FOLD_OFFSET);
  }
  p.toolkit.last_key = c;
}

}  // namespace

void get_key(Program& p) { read_one(p, false); }
void get_folded_key(Program& p) { read_one(p, true); }

void wait_exit_key(Program& p) {
  write_line(p);
  write(p, " Press any key to Exit");
  get_key(p);
}

void ask_yes_no(Program& p) {
  do {
    get_folded_key(p);
  } while (p.toolkit.last_key != KEY_ESC && p.toolkit.last_key != 'N' && p.toolkit.last_key != 'Y');
  write(p, p.toolkit.last_key == 'Y' ? "Y" : "N");
}

void ask_yes_no_default(Program& p, uint8_t default_key) {
  console_write_char(p.console, default_key);
  console_write_char(p.console, 8);
  do {
    get_folded_key(p);
  } while (p.toolkit.last_key != KEY_ENTER && p.toolkit.last_key != KEY_ESC && p.toolkit.last_key != 'N' &&
           p.toolkit.last_key != 'Y');
  if (p.toolkit.last_key == KEY_ENTER) p.toolkit.last_key = default_key;
  write(p, p.toolkit.last_key == 'Y' ? "Y" : "N");
}

// The terminal's bell, without a pause: a file naming hundreds of notes
// outside the piano must not hold its listing for 20 ms a note.
void beep(Program& p) { console_write_char(p.console, 7); }

void flush_keyboard(Program& p) {
  while (key_waiting(p.console)) read_key(p.console);
}
