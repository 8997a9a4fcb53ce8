// The information screen and the setup menu.
#include "shell/information.h"

#include "program/program.h"
#include "screens/drum_form.h"
#include "screens/filter_form.h"
#include "shell/shell.h"

namespace {

// The maker's title with the version joined in when the program is built.
struct TitleText {
  // The zeroed array supplies the end mark. The head used below takes 44 characters, which leaves
  // 19 for PROGRAM_VERSION before the last zero.
  char text[64] = {};
};
// Evaluated at compile time for MAKER_TITLE, where a write past the 64 slots would not compile.
// Head and version may fill 63 at most, since no zero is added after them.
constexpr TitleText versioned_title(const char* head) {
  TitleText title;
  int length = 0;
  for (const char* c = head; *c != '\0'; ++c) title.text[length++] = *c;
  for (const char* c = PROGRAM_VERSION; *c != '\0'; ++c) title.text[length++] = *c;
  return title;
}
// Has to be a named constant with static storage, because MAKER_BLOCK keeps a pointer into it.
constexpr TitleText MAKER_TITLE = versioned_title("Vantrell Korvane Utility Software   Version ");

struct InfoLine {
  int row;
  uint8_t colour;
  const char* text;
};

// The maker's block, rows 7 to 22, with the contact block on rows 10 and 11;
// row 23 holds the two notes.
constexpr InfoLine MAKER_BLOCK[] = {
    {7, 10, "Type 1 into Type 0 merges the tracks by time into a single track."},
    {9, 11, MAKER_TITLE.text},
    {13, 11, "Getting started"},
    {14, 10, "F2 lists a sequence on the screen or the printer: first a summary"},
    {15, 10, "of its channels or tracks, then every event with its position."},
    {16, 10, "F3 converts a sequence; the new file goes beside the old one."},
    {17, 10, "F5 sets the event filters (kept in MidFiltr.CFG) and drum note"},
    {18, 10, "conversion maps (kept in .DRM files) that the conversions apply."},
    {20, 11, "This program may be copied and shared freely with other musicians,"},
    {21, 11, "as long as it is passed on whole and unchanged."},
};
// The first note's 30 characters fill columns 4 to 33, so redrawing it does not touch the second,
// which starts at 38.
constexpr int FIRST_NOTE_COLUMN = 4;
constexpr int SECOND_NOTE_COLUMN = 38;
constexpr const char* FIRST_NOTE = "Keep a copy of every original!";
constexpr const char* SECOND_NOTE = "Files are read from this folder.";

// Writes the note over itself, so a call with another colour changes only its look. The colour
// stays set afterwards, and the second note is written in it.
void write_first_note(Program& p, uint8_t colour) {
  set_colour(p.screen, colour);
  go_to(p.screen, FIRST_NOTE_COLUMN, 23);
  write(p.screen, FIRST_NOTE);
}

}  // namespace

// Draws the screen, then waits for one key. At start-up that key stays in last_key, where
// run_main_menu looks at it in automatic mode.
void show_information(Program& p, bool startup) {
  clear_window(p.screen);
  show_status(p.screen, "");
  hide_cursor(p.screen);
  set_colour(p.screen, 11);
  go_to(p.screen, 22, 2);
  write(p.screen, "P R O G R A M   I N F O R M A T I O N");
  set_colour(p.screen, 10);
  go_to(p.screen, 4, 4);
  write(p.screen, "This program lists or prints Standard Midi Files and converts midi files");
  go_to(p.screen, 4, 5);
  write(p.screen, "between Type 0 and Type 1 formats on IBM-PC's.  The conversion from file");
  go_to(p.screen, 4, 6);
  write(p.screen, "Type 0 into Type 1 places each midi channel into a separate track. ");
  for (const InfoLine& line : MAKER_BLOCK) {
    set_colour(p.screen, line.colour);
    go_to(p.screen, 4, line.row);
    write(p.screen, line.text);
  }
  set_colour(p.screen, 10);
  for (int line = 0; line < 2; ++line) {
    go_to(p.screen, 4, 10 + line);
    write(p.screen, contact_line(line));
  }
  write_first_note(p, 2);
  go_to(p.screen, SECOND_NOTE_COLUMN, 23);
  write(p.screen, SECOND_NOTE);

  if (startup) {
    // The screen cannot be passed over at start: keys typed meanwhile are dropped.
    write_first_note(p, 142);
    pause_ms(p.console, 4000);
    write_first_note(p, 2);
  }
  // Has to stand between the pause and get_key, or a key typed during the four seconds would close
  // the screen at once.
  flush_keyboard(p.screen);
  if (startup) {
    show_status(p.screen, "Press any other key to Continue");
    console_write_char(p.console, 7);
  }
  get_key(p.screen);
  show_cursor(p.screen);
}

void run_setup_menu(Program& p) {
  for (;;) {
    set_colour(p.screen, 10);
    clear_window(p.screen);
    write_line(p.screen);
    show_status(p.screen, "");
    set_colour(p.screen, 11);
    go_to(p.screen, 31, 3);
    write(p.screen, "S E T U P   M E N U");
    set_colour(p.screen, 10);
    go_to(p.screen, 27, 5);
    draw_menu_item(p.screen, 10, " F1 = Setup Midi Filters ");
    go_to(p.screen, 27, 9);
    draw_menu_item(p.screen, 10, " F2 = Setup Drum Notes   ");
    go_to(p.screen, 31, 18);
    write(p.screen, "Select a Function: ");
    get_folded_key(p.screen);
    // Copied because the setup screens may read keys of their own. The test at the end of the pass
    // looks at last_key afresh, so an Esc they leave there closes this menu too.
    uint8_t key = p.toolkit.last_key;
    if (key == '1' || key == FOLDED_F1) {
      run_filter_setup(p);
    } else if (key == '2' || key == FOLDED_F2) {
      run_drum_setup(p);
    } else if (key != KEY_ESC) {
      show_message(p.screen, " Function Not Available in this Version");
    }
    if (p.toolkit.last_key == KEY_ESC) {
      // Without this, run_main_menu would take the same Esc as a wish to leave the program.
      p.toolkit.last_key = KEY_BLANK;
      return;
    }
  }
}
