// Program start, the main menu, the command line and the exit screen.
#include "shell/shell.h"

#include "listing/file_list.h"
#include "program/program.h"
#include "shell/information.h"

namespace {

// Each item is padded to 28 characters so that the five form an even block. Their order is that of
// F1 to F5 and of STATES in read_menu_choice.
constexpr const char* MENU_ITEMS[5] = {
    " F1 = About this Program    ", " F2 = List Midi Sequences   ", " F3 = Convert Midi Files    ",
    " F4 = Modify Midi Sequences ", " F5 = Setup Filters & Drums ",
};

void show_title_screen(Program& p) {
  set_colour(p.screen, 10);
  go_to(p.screen, 18, 8);
  write(p.screen, PRODUCT_TITLE);
  go_to(p.screen, 19, 10);
  write(p.screen, "Korvane.Exe  Version ");
  write(p.screen, PROGRAM_VERSION);
  // Each line centred in the work window.
  for (int line = 0; line < 2; ++line) {
    Text text = contact_line(line);
    // Columns count from 1, hence the last + 1: in a window 78 wide, a text of 44 characters would
    // start at (78 - 44) / 2 + 1 = 18.
    go_to(p.screen, (WORK_WINDOW.right - WORK_WINDOW.left + 1 - text.length) / 2 + 1, 12 + 2 * line);
    write(p.screen, text);
  }
}

// Waits for a key or for 4901 passes of one millisecond, as the counter runs from 100 to 5001. A
// key is consumed and sets the counter to 5000, so the same pass ends the wait; automatic mode
// ends it after one pass.
void title_wait(Program& p) {
  int counter = 100;
  do {
    if (key_waiting(p.console)) {
      get_key(p.screen);
      counter = 5000;
    }
    ++counter;
    pause_ms(p.console, 1);
  } while (counter <= 5000 && !p.shell.auto_mode);
}

// Reads menu keys until one of Esc, 1 to 5 or F1 to F5; returns the menu state it picks.
uint8_t read_menu_choice(Program& p) {
  for (;;) {
    get_folded_key(p.screen);
    uint8_t key = p.toolkit.last_key;
    if (key == KEY_ESC) return 0;
    // Digits become function keys, which needs the folded codes of F1 to F5 to be consecutive: '3'
    // gives FOLDED_F1 + 2 and so STATES[2], which is 3.
    if (key >= '1' && key <= '5') key = static_cast<uint8_t>(FOLDED_F1 + (key - '1'));
    if (key >= FOLDED_F1 && key <= FOLDED_F5) {
      // F4 gives 0 just as Esc does; run_main_menu tells them apart by last_key.
      static constexpr uint8_t STATES[5] = {1, 2, 3, 0, 5};
      return STATES[key - FOLDED_F1];
    }
  }
}

void run_file_selections(Program& p) {
  if (p.file_list.stale) {
    p.file_list.count = build_file_list(p);
    sort_file_list(p, 1, p.file_list.count);
  }
  p.selection.selected_number = (p.file_list.count > 0 && !p.shell.auto_mode) ? 1 : 0;
  do {
    run_file_selection(p);
  } while (p.toolkit.last_key != KEY_ESC && !p.selection.selected_name.empty());
  // The Esc that ended the selection must not reach run_main_menu, which would ask about leaving
  // the program.
  p.toolkit.last_key = KEY_BLANK;
}

}  // namespace

Text contact_line(int line) {
  if (line != 0) return Text(CONTACT_BLOCK[3]);
  Text t(CONTACT_BLOCK[0]);
  t.add(", ").add(CONTACT_BLOCK[1]).add(", ").add(CONTACT_BLOCK[2]);
  return t;
}

namespace {

// The start values other parts of the program rely on.
void set_start_values(Program& p) {
  p.file.results.current_tempo = 120;
  p.conversion.drum_file_name.clear();
  p.file.header.division = 96;
  p.file.meter.beats_per_measure = 1;
  p.file.meter.ticks_per_measure = 96;
  p.file.meter.ticks_per_beat = 96;
  p.file.meter.worked_out_for_division = -1;
  p.file.input.block_size = INPUT_BLOCK_SMALL;
  p.file.output.capacity = OUTPUT_BUFFER_SIZE;
  p.selection.selected_name.clear();
  p.selection.saved_page = 1;
}

}  // namespace

// Can only turn automatic mode on, so run_program clears it first. Letter case does not matter,
// and words other than /CM are passed over.
void parse_command_line(Program& p) {
  for (const std::string& word : p.command_words) {
    Text t(std::string_view(word).substr(0, 80));
    for (int i = 0; i < t.length; ++i)
      if (t.chars[i] >= 'a' && t.chars[i] <= 'z') t.chars[i] = static_cast<char>(t.chars[i] - 32);
    if (t == "/CM") p.shell.auto_mode = true;
  }
}

// Draws the top and bottom bars and the sides on the whole screen, and clears the middle through
// the work window. It ends with the work window open, which show_title_screen relies on for its
// positions.
void show_title_frame(Program& p) {
  bool colour = p.toolkit.colour_screen;
  console_window(p.console, 1, 1, 80, 25);
  console_clear(p.console);
  console_set_background(p.console, 7);
  if (colour) {
    set_colour(p.screen, 1);
  } else {
    console_set_colour(p.console, 0);
  }
  go_to(p.screen, 1, 1);
  write(p.screen, "  Vantrell Korvane Utility");
  console_clear_eol(p.console);
  if (colour) set_colour(p.screen, 5);
  write(p.screen, "  ");
  write(p.screen, PROGRAM_VERSION);

  open_work_window(p.screen);
  console_set_colour(p.console, 7);
  console_set_background(p.console, colour ? 1 : 0);
  console_clear(p.console);

  console_window(p.console, 1, 1, 80, 25);
  for (int row = 2; row <= 24; ++row) {
    go_to(p.screen, 1, row);
    console_write_char(p.console, 221);
    go_to(p.screen, 80, row);
    console_write_char(p.console, 222);
  }
  go_to(p.screen, 1, 25);
  console_set_background(p.console, 7);
  console_set_colour(p.console, 0);
  write(p.screen, " Press ESC to Exit  ");
  console_clear_eol(p.console);
  console_set_background(p.console, colour ? 1 : 0);
  open_work_window(p.screen);
}

// Runs as the end hook. The earlier hook goes back first, so that an end during the drawing does
// not come here again.
void show_exit_screen(Program& p) {
  install_end_hook(p, p.shell.previous_end_hook);
  console_reset_attribute(p.console);
  console_window(p.console, 1, 1, 80, 25);
  console_clear(p.console);
  // Inside a frame at columns 5 and 30, text from column 7 has 23 columns, up to 29; rows 6 to 9
  // take the four lines.
  draw_double_box(p.screen, 5, 5, 30, 10);
  for (int i = 0; i < CONTACT_LINES; ++i) {
    go_to(p.screen, 7, 6 + i);
    write(p.screen, CONTACT_BLOCK[i]);
  }
  go_to(p.screen, 1, 13);
}

namespace {

// The inner loop handles one choice per pass; the outer one reopens the work window when leaving
// is not confirmed.
void run_main_menu(Program& p) {
  for (;;) {
    open_work_window(p.screen);
    for (;;) {
      set_colour(p.screen, 10);
      clear_window(p.screen);
      write_line(p.screen);
      show_status(p.screen, p.shell.status_note.view());
      // Cleared once shown, so the note about the filter file appears on the first drawing only.
      p.shell.status_note.clear();
      for (int i = 0; i < 5; ++i) {
        go_to(p.screen, 25, 3 + 3 * i);
        draw_menu_item(p.screen, 10, MENU_ITEMS[i]);
      }
      go_to(p.screen, 31, 19);
      write(p.screen, "Select a Function: ");

      if (p.shell.auto_mode) {
        p.shell.menu_state = 3;
      } else {
        p.shell.menu_state = read_menu_choice(p);
        if (p.shell.menu_state == 0 && p.toolkit.last_key != KEY_ESC) {
          show_message(p.screen, " Function Not Available in this Version");
          continue;
        }
      }
      // In automatic mode the key is the one that left the information screen: Esc there ends the run.
      bool esc = p.toolkit.last_key == KEY_ESC;
      // The value of esc is taken before these calls because they change last_key. After each of
      // them last_key is KEY_BLANK, so an Esc pressed inside leads back to this menu.
      if (!esc && (p.shell.menu_state == 2 || p.shell.menu_state == 3)) run_file_selections(p);
      if (!esc && p.shell.menu_state == 1) {
        show_information(p, false);
        p.toolkit.last_key = KEY_BLANK;
      }
      if (!esc && p.shell.menu_state == 5) run_setup_menu(p);
      if (p.shell.auto_mode || p.toolkit.last_key == KEY_ESC) break;
    }
    if (p.shell.auto_mode) end_program(p);
    if (confirm_exit(p.screen, "Program")) end_program(p);
  }
}

}  // namespace

void run_program(Program& p) {
  init_toolkit(p.screen);
  setup_screen(p.screen);
  p.shell.previous_end_hook = install_end_hook(p, show_exit_screen);
  // Has to precede show_title_frame, which chooses its colours by this flag. Only the low byte
  // counts: 0x0107 gives 7 and clears the flag.
  p.toolkit.colour_screen = (console_mode(p.console) & 0xFF) != 7;
  show_title_frame(p);
  show_title_screen(p);
  set_start_values(p);
  go_to(p.screen, 16, 22);
  hide_cursor(p.screen);
  p.shell.auto_mode = false;
  parse_command_line(p);
  p.file_list.count = build_file_list(p);
  sort_file_list(p, 1, p.file_list.count);
  p.selection.selected_name.clear();
  p.shell.menu_state = 1;
  p.selection.saved_page = 1;
  const FilterFileReading filter_file = read_filter_file(p.files);
  p.file.filters = filter_file.filters;
  p.shell.status_note = filter_file_note(filter_file);
  flush_keyboard(p.screen);
  write_at(p.screen, 2, 25, 0, 7, "Press any key to Continue");
  title_wait(p);
  show_cursor(p.screen);
  // Automatic mode does not skip this screen, and the key that leaves it decides whether the run
  // goes on.
  show_information(p, true);
  run_main_menu(p);
  end_program(p);
}
