// The event-category filters: start values, the file "MidFiltr.CFG" of
// sixteen lines, and the form that turns them over.
#include "setup/filters.h"

#include <cerrno>

#include "shell/program.h"

namespace {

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

int form_row(int k) { return k <= 8 ? 2 * k + 2 : 2 * (k - 8) + 2; }
int label_column(int k) { return k <= 8 ? 7 : 45; }
int state_column(int k) { return k <= 8 ? 32 : 64; }

void show_filter_state(Program& p, int k) {
  go_to(p.screen, state_column(k), form_row(k));
  if (p.filters.allowed[k]) {
    set_colour(p.screen, 10);
    write(p.screen, "Allowed ");
  } else {
    set_colour(p.screen, 14);
    write(p.screen, "FILTERED");
  }
}

// Lines of a text file over the byte reads: a line ends at LF, a CR right
// before it is dropped, and only the first FILTER_LINE_LIMIT characters are
// kept. A last line without its line end still counts.
struct LineReader {
  FileHandle file = NO_FILE;
  uint8_t buffer[256] = {};
  int fill = 0;
  int index = 0;
  bool ended = false;
  int error = 0;  // the read that failed; the file then ends there
};

// False when the file has no further line.
bool read_line(Program& p, LineReader& r, Text& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (r.index == r.fill) {
      if (r.ended) return any;
      int got = 0;
      r.error = p.files.read(r.file, r.buffer, static_cast<int>(sizeof r.buffer), got);
      r.fill = r.error == 0 ? got : 0;
      r.index = 0;
      if (r.fill == 0) {
        r.ended = true;
        return any;
      }
    }
    uint8_t c = r.buffer[r.index++];
    any = true;
    if (c == '\n') {
      if (!line.empty() && line.at(line.length - 1) == '\r') line.cut(line.length - 1);
      return true;
    }
    if (line.length < FILTER_LINE_LIMIT) line.add_char(c);
  }
}

void write_all(Program& p, FileHandle file, const Text& text) {
  int stored = 0;
  check_io(p.files.write(file, reinterpret_cast<const uint8_t*>(text.chars), text.length, stored),
           "writing MidFiltr.CFG");
  if (stored != text.length) throw IoFailure{ENOSPC, "writing MidFiltr.CFG"};
}

}  // namespace

bool category_allowed(const FilterSet& filters, int category) {
  return category >= 1 && category <= FILTER_CATEGORIES && filters.allowed[category];
}

void set_filter_start_values(Program& p) {
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) p.filters.allowed[k] = true;
  p.filters.allowed[7] = false;
}

// Only the first character of each line counts, an upper-case "A" meaning
// allowed; the number after the word is not read, so lines count by order.
// A file that cannot be read leaves the start values, and false says so.
bool load_filter_settings(Program& p) {
  set_filter_start_values(p);
  if (!file_exists(p, FILTER_FILE_NAME)) return true;
  LineReader reader;
  if (p.files.open_read(FILTER_FILE_NAME, reader.file) != 0) return false;
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    Text line;
    bool got = read_line(p, reader, line);
    p.filters.allowed[k] = got && !line.empty() && line.at(0) == 'A';
  }
  int close_error = p.files.close(reader.file);
  if (reader.error == 0 && close_error == 0) return true;
  set_filter_start_values(p);
  return false;
}

void save_filter_settings(Program& p) {
  FileHandle file = NO_FILE;
  check_io(p.files.create(FILTER_FILE_NAME, file), "creating MidFiltr.CFG");
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    Text line(p.filters.allowed[k] ? "Allow " : "Filter ");
    line.add_number(k).add("\r\n");
    write_all(p, file, line);
  }
  check_io(p.files.close(file), "closing MidFiltr.CFG");
}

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
    n = edit_number(p.screen, 2, n);
    if (p.toolkit.last_key == KEY_ESC) break;
    if (n >= 1 && n <= FILTER_CATEGORIES) {
      p.filters.allowed[n] = !p.filters.allowed[n];
      show_filter_state(p, static_cast<int>(n));
    } else {
      n = 1;
    }
  }
  p.toolkit.last_key = KEY_BLANK;
  save_filter_settings(p);
}
