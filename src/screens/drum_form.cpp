// The drum map editor with its grid of the 128 notes.
#include "screens/drum_form.h"

#include "platform/file_search.h"
#include "program/program.h"
#include "setup/drum_map.h"

namespace {

// Edits the map that gives each of the 128 notes another note number, and can save it to a file.
// run_drum_setup resets the map, loads a named file over it if there is one, draws the grid and
// hands over to edit_grid until Esc. Entries go straight into p.drum_map, so they stay in memory
// even when the user declines to save. The steps learn how an entry or question ended from
// p.toolkit.last_key, so it must be read before the next input.
constexpr int GRID_ROWS = 19;
constexpr int GRID_COLUMN_STEP = 11;
constexpr int LAST_NOTE = DRUM_NOTES - 1;

Text drum_file(const Program& p) { return drum_file_name(p.conversion.drum_file_name); }

// A name to save under: something besides blanks, nothing that points
// outside the current directory and no wildcard, which no search would find again.
bool usable_file_name(const Text& name) {
  bool any = false;
  for (int i = 0; i < name.length; ++i) {
    uint8_t c = name.at(i);
    if (c == '/' || c == '\\' || c == ':' || c == '*' || c == '?') return false;
    if (c != ' ') any = true;
  }
  return any;
}

// Notes run down the columns, 19 to each: note 40 has 40 / 19 = 2 and 40 % 19 = 2, so it stands at
// column 3 + 22 = 25, row 5.
int grid_column(int n) { return 3 + GRID_COLUMN_STEP * (n / GRID_ROWS); }
int grid_row(int n) { return 3 + n % GRID_ROWS; }

void show_value(Program& p, int n, int32_t value) {
  // A note that maps to itself gets colour 10, a changed one colour 14.
  set_colour(p.screen, value == n ? 10 : 14);
  write_number(p.screen, value, 3);
}

void draw_grid(Program& p) {
  for (int n = 0; n < DRUM_NOTES; ++n) {
    go_to(p.screen, grid_column(n), grid_row(n));
    set_colour(p.screen, 11);
    write_number(p.screen, n, 3);
    write(p.screen, ":");
    show_value(p, n, p.drum_map.notes[n]);
  }
}

// The note the key that ended an entry moves to.
int next_note(const Program& p, int n) {
  uint8_t key = p.toolkit.last_key;
  // Scan codes of extended keys and ordinary key codes share last_key, so this flag decides which
  // set the byte is compared with.
  if (!p.toolkit.extended_key) {
    if (key == KEY_ENTER) return n + 1;
    // 114 is 6 * 19, the first note of the last column, which has no column to its right. From 109
    // to 113 the step passes 127, and edit_grid pulls it back.
    if (key == KEY_TAB) return n < 114 ? n + GRID_ROWS : n;
    return n;
  }
  switch (key) {
    case SCAN_RIGHT:
      return n < 114 ? n + GRID_ROWS : n;
    case SCAN_LEFT:
    case SCAN_SHIFT_TAB:
      return n > 18 ? n - GRID_ROWS : n;
    case SCAN_UP:
      return n == 0 ? LAST_NOTE : n - 1;
    case SCAN_DOWN:
      return n == LAST_NOTE ? 0 : n + 1;
    default:
      return n;
  }
}

void edit_grid(Program& p) {
  int n = 0;
  do {
    // The value starts four places after the note's column, past its three digits and the colon.
    int column = 7 + GRID_COLUMN_STEP * (n / GRID_ROWS);
    set_colour(p.screen, 10);
    go_to(p.screen, 41, 23);
    write(p.screen, note_name(p.effects, static_cast<uint8_t>(n)));
    write(p.screen, " ");
    int32_t v = p.drum_map.notes[n];
    // Repeats the entry until it lies in 0 to 127; Esc gets out with any value.
    do {
      go_to(p.screen, column, grid_row(n));
      v = edit_number(p.screen, 3, v);
    } while ((v < 0 || v > LAST_NOTE) && p.toolkit.last_key != KEY_ESC);
    go_to(p.screen, column, grid_row(n));
    show_value(p, n, v);
    // Esc leaves the stored note as it was. Otherwise v is within 0 to 127, so the cast loses
    // nothing.
    if (p.toolkit.last_key != KEY_ESC) p.drum_map.notes[n] = static_cast<uint8_t>(v);
    n = next_note(p, n);
    if (n < 0) n = 0;
    // Enter on note 127 gives 128 and so stays on 127, while the down key wraps to 0 in next_note.
    if (n > LAST_NOTE) n = LAST_NOTE;
  } while (p.toolkit.last_key != KEY_ESC);
}

void clear_prompt_line(Program& p) {
  go_to(p.screen, 2, 23);
  console_clear_eol(p.console);
}

// Asks for the name, the overwrite and the description; false when the user
// gives up on saving.
bool ask_save_details(Program& p) {
  // A reference, so the name typed here is the one drum_file checks and run_drum_setup then saves
  // under.
  Text& name = p.conversion.drum_file_name;
  do {
    clear_prompt_line(p);
    write(p.screen, "Enter Drum Conversion File Name: ");
    edit_field(p.screen, 8, name);
    if (p.toolkit.last_key == KEY_ESC) return false;
  } while (!usable_file_name(name));
  if (file_exists(p.files, drum_file(p).view())) {
    clear_prompt_line(p);
    console_write_char(p.console, 7);
    write(p.screen, "Overwrite Existing File? ");
    ask_yes_no(p.screen);
    if (p.toolkit.last_key != 'Y') return false;
  }
  clear_prompt_line(p);
  write(p.screen, "Enter Description: ");
  edit_field(p.screen, DRUM_DESCRIPTION_WIDTH, p.drum_map.description);
  return true;
}

}  // namespace

void show_drum_description(Program& p) {
  write_line(p.screen);
  write(p.screen, " ");
  console_write_glyphs(p.console, p.drum_map.description.view());
  write_line(p.screen);
}

void run_drum_setup(Program& p) {
  clear_window(p.screen);
  set_colour(p.screen, 11);
  // Must come before the load below: with an empty name or one that has no file, the grid starts
  // from this reset map.
  reset_drum_map(p.drum_map);
  go_to(p.screen, 27, 1);
  write(p.screen, "S E T   D R U M   N O T E S");
  write_line(p.screen);
  write_line(p.screen);
  set_colour(p.screen, 10);
  p.drum_map.description.clear();
  write_line(p.screen);

  Text& name = p.conversion.drum_file_name;
  show_status(p.screen, "Press ENTER to start a new file");
  go_to(p.screen, 2, 3);
  write(p.screen, "Enter Drum Conversion File Name: ");
  edit_field(p.screen, 8, name);
  if (!name.empty() && file_exists(p.files, drum_file(p).view())) load_drum_map(p.drum_map, p.files, name);
  go_to(p.screen, 2, 3);
  console_clear_eol(p.console);
  show_status(p.screen, "Enter Midi Note Values for Conversions");

  draw_grid(p);
  set_colour(p.screen, 11);
  go_to(p.screen, 30, 23);
  write(p.screen, "Midi Note:");
  edit_grid(p);

  set_colour(p.screen, 10);
  show_status(p.screen, "");
  clear_prompt_line(p);
  write(p.screen, "Do you want to save these settings? ");
  ask_yes_no(p.screen);
  if (p.toolkit.last_key == 'Y' && ask_save_details(p)) save_drum_map(p.drum_map, p.files, p.conversion.drum_file_name);
  // Clears the last answer or Esc so that it isn't taken for a key pressed after the form.
  p.toolkit.last_key = KEY_BLANK;
}
