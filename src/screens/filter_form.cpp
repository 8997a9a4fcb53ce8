// The form that turns the event-category filters over and saves them.
#include "screens/filter_form.h"

#include "program/program.h"
#include "setup/filters.h"

namespace {

// Shows the 16 filter categories in two columns and turns one over each time its number is
// entered. A change acts on p.file.filters at once and redraws just that state; Esc ends the loop,
// and the settings are then saved. Entry 0 is a filler, so a category's number is its index here,
// in the dots and in the filters.
constexpr const char* FILTER_LABELS[FILTER_CATEGORIES + 1] = {
    "",
    "1) Patch Changes",
    "2) Volume Pedal",
    "3) Sustain Pedal",
    "4) Sostenuto Pedal",
    "5) Modulation Wheel",
    "6) Channel Pressure",
    "7) Other Controllers",
    "8) External Controller",
    "09) Pitch Bend",
    "10) Foot Pedal",
    "11) Timbre",
    "12) Release",
    "13) Mix Volume",
    "14) Mix Panning",
    "15) Patch Select",
    "16) Key Pressure",
};
// The dotted leader after each label.
constexpr int FILTER_DOTS[FILTER_CATEGORIES + 1] = {0, 10, 11, 10, 8, 7, 7, 6, 4, 6, 6, 9, 8, 6, 5, 4, 4};

// Categories 1 to 8 and 9 to 16 share rows 4 to 18, two apart: 8 gives 18, and 9 gives 4 again.
int form_row(int k) { return k <= 8 ? 2 * k + 2 : 2 * (k - 8) + 2; }
int label_column(int k) { return k <= 8 ? 7 : 45; }
int state_column(int k) { return k <= 8 ? 32 : 64; }

void show_filter_state(Program& p, int k) {
  go_to(p.screen, state_column(k), form_row(k));
  if (p.file.filters.allowed[k]) {
    set_colour(p.screen, 10);
    // The trailing blank matches the width of "FILTERED", whose last letter would otherwise
    // remain.
    write(p.screen, "Allowed ");
  } else {
    set_colour(p.screen, 14);
    write(p.screen, "FILTERED");
  }
}

}  // namespace

void run_filter_setup(Program& p) {
  clear_window(p.screen);
  set_colour(p.screen, 11);
  go_to(p.screen, 25, 2);
  write(p.screen, "S E T   M I D I   F I L T E R S");
  set_colour(p.screen, 10);
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    go_to(p.screen, label_column(k), form_row(k));
    write(p.screen, FILTER_LABELS[k]);
    draw_field_dots(p.screen, FILTER_DOTS[k]);
  }
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) show_filter_state(p, k);

  int32_t n = 1;
  for (;;) {
    set_colour(p.screen, 10);
    go_to(p.screen, 7, 22);
    write(p.screen, "Enter Filter Number to Change (1-16): ");
    // The last number is offered again, so accepting it unchanged turns the same filter back.
    n = edit_number(p.screen, 2, n);
    if (p.toolkit.last_key == KEY_ESC) break;
    if (n >= 1 && n <= FILTER_CATEGORIES) {
      p.file.filters.allowed[n] = !p.file.filters.allowed[n];
      show_filter_state(p, static_cast<int>(n));
    } else {
      n = 1;
    }
  }
  p.toolkit.last_key = KEY_BLANK;
  // Esc is the way out of the loop, so it keeps the changes rather than dropping them.
  save_filter_settings(p.file.filters, p.files);
}
