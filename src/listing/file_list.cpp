// The list of ".MID" files of the current directory and the screen that
// chooses one, opens it and hands it to the file job.
#include "listing/file_list.h"

#include <cerrno>
#include <cmath>

#include "listing/file_job.h"
#include "platform/file_search.h"
#include "program/program.h"
#include "smf/smf_file.h"
#include "smf/timing.h"

namespace {

constexpr const char* NOT_STANDARD_MIDI_FILE_MESSAGE = " Not a Standard Midi File";
constexpr const char* FILE_TOO_LARGE_MESSAGE = " File Too Large";
constexpr const char* FILE_CHANGED_MESSAGE = " File Changed While Read";

// Plain order of the 8-bit codes; a prefix comes first.
bool text_less(const Text& a, const Text& b) {
  int n = a.length < b.length ? a.length : b.length;
  for (int i = 0; i < n; ++i)
    if (a.at(i) != b.at(i)) return a.at(i) < b.at(i);
  return a.length < b.length;
}

// The prompt stands two rows below the last row of names.
int prompt_row(int32_t count) {
  if (count <= 80) return 20;
  if (count <= 85) return 21;
  return 22;
}

void show_header_line(Program& p) {
  const SmfHeader& h = p.file.header;
  write_line(p.screen);
  write_line(p.screen);
  // An SMPTE division's words take the room of the line's others, which the window would wrap.
  const bool smpte = smpte_timing(h.division).smpte;
  write(p.screen, smpte ? " Type: " : " Standard Midi File Type: ");
  write_number(p.screen, h.format_word);
  write(p.screen, "    ");
  write_number(p.screen, h.track_word);
  write(p.screen, smpte ? " Tracks    " : " Tracks    Resolution: ");
  write(p.screen, division_text(h.division));
  write_line(p.screen);
}

// A file that cannot be worked on: the user is told why; an automatic run
// notes it for its report and goes on without a wait.
void pass_over(Program& p, const Text& file_name, SmfOpening why) {
  RunOutcome outcome = RunOutcome::NotStandardMidiFile;
  const char* message = NOT_STANDARD_MIDI_FILE_MESSAGE;
  if (why == SmfOpening::TooLarge) {
    outcome = RunOutcome::TooLarge;
    message = FILE_TOO_LARGE_MESSAGE;
  } else if (why == SmfOpening::ChangedWhileRead) {
    outcome = RunOutcome::ChangedWhileRead;
    message = FILE_CHANGED_MESSAGE;
  }
  if (p.shell.auto_mode) {
    record_run_outcome(p.run_report, file_name, outcome);
  } else {
    show_message(p.screen, message);
  }
}

// Opens the chosen file, shows its header and runs the file job on it.
void open_and_hand_over(Program& p, const Text& file_name) {
  IoFailure failure;
  SmfOpening opening = p.file.open(p.files, file_name.view(), failure);
  check_io(failure);
  set_colour(p.screen, 10);
  if (opening != SmfOpening::Opened) {
    pass_over(p, file_name, opening);
    return;
  }
  p.toolkit.last_key = KEY_ENTER;
  show_header_line(p);
  p.listing.listing_line_count = 2;
  if (p.file.header.format <= 2) {
    run_file_job(p);
  } else {
    write_line(p.screen);
    pause_ms(p.console, 3000);
    p.listing.listing_line_count = 1;
    if (p.shell.auto_mode)
      record_run_outcome(
          p.run_report, file_name,
          p.file.header.track_word > MOST_TRACKS ? RunOutcome::TooManyTracks : RunOutcome::NotConvertible);
  }
  if (p.listing.listing_line_count > 0 && p.toolkit.last_key != KEY_ESC) {
    p.listing.listing_line_count = 0;
    if (!p.shell.auto_mode) get_key(p.screen);
  }
  check_io(p.file.close(p.files));
}

}  // namespace

int16_t file_page_count(int32_t count) { return static_cast<int16_t>((count - 1) / FILES_PER_PAGE + 1); }

int16_t file_page_of(int32_t n) { return static_cast<int16_t>(n <= 0 ? 1 : (n - 1) / FILES_PER_PAGE + 1); }

// The search returns the files in order of their real names; when there are
// more than the list holds, the first ones in that order are kept and the
// rest counted, for an automatic run's report.
int build_file_list(Program& p) {
  FileList& list = p.file_list;
  list.stale = false;
  list.truncated = false;
  list.left_out = 0;
  for (Text& name : list.names) name.clear();
  DirectorySearch search;
  Text found;
  int count = 0;
  int result = p.files.find_first("*.MID", SEARCH_ATTRIBUTES, search, found);
  while (result == 0) {
    if (count == FILE_LIST_CAPACITY) {
      list.truncated = true;
      ++list.left_out;
      result = p.files.find_next(search, found);
      continue;
    }
    ++count;
    Text& name = list.names[count];
    name = found;
    name.cut(BASE_NAME_LIMIT);
    for (int i = 0; i < name.length; ++i) {
      if (name.chars[i] == '.') {
        name.cut(i);
        break;
      }
    }
    result = p.files.find_next(search, found);
  }
  if (result != 0 && !nothing_found(result)) throw IoFailure{result, "searching the folder for MIDI files"};
  if (p.shell.auto_mode) p.run_report.not_reached = list.left_out;
  return count;
}

// Quicksort with a random pivot and a stack of pending ranges instead of
// recursion. The larger part waits and the smaller is sorted first, so the
// stack never holds more than about log2 of the range's length.
void sort_file_list(Program& p, int32_t first, int32_t last) {
  if (last == 0) return;
  if (first < 0) first = 0;
  if (last > FILE_LIST_CAPACITY) last = FILE_LIST_CAPACITY;
  Text* names = p.file_list.names;
  struct Range {
    int32_t low, high;
  };
  Range stack[SORT_STACK_SIZE];
  int depth = 0;
  auto push = [&](int32_t low, int32_t high) {
    if (depth < SORT_STACK_SIZE) stack[depth++] = {low, high};
  };
  push(first, last);
  while (depth > 0) {
    Range range = stack[--depth];
    int32_t l = range.low, r = range.high;
    while (l < r) {
      int32_t offset = static_cast<int32_t>(std::lround(next_random(p) * static_cast<double>(r - l)));
      Text pivot = names[l + offset];
      int32_t i = l, j = r;
      do {
        while (i < r && text_less(names[i], pivot)) ++i;
        while (j > l && text_less(pivot, names[j])) --j;
        if (i <= j) {
          Text held = names[i];
          names[i] = names[j];
          names[j] = held;
          ++i;
          --j;
        }
      } while (i <= j);
      if (j - l < r - i) {
        if (i < r) push(i, r);
        r = j;
      } else {
        if (l < j) push(l, j);
        l = i;
      }
    }
  }
}

bool file_exists(Program& p, std::string_view name) { return file_exists(p.files, name); }

void show_file_page(Program& p) {
  const FileList& list = p.file_list;
  int16_t page = p.toolkit.field_page;
  clear_window(p.screen);
  set_colour(p.screen, 11);
  int32_t first = (static_cast<int32_t>(page) - 1) * FILES_PER_PAGE + 1;
  int32_t last = static_cast<int32_t>(page) * FILES_PER_PAGE;
  if (last > list.count) last = list.count;
  if (first < 1) first = 1;
  go_to(p.screen, 20, 2);
  write(p.screen, " S T A N D A R D   M I D I   F I L E S");
  go_to(p.screen, 68, 2);
  console_dim(p.console);
  if (list.count > FILES_PER_PAGE) {
    write(p.screen, "Page # ");
    write_number(p.screen, page);
  }
  write_line(p.screen);
  write_line(p.screen);
  int column = 4;
  for (int32_t n = first; n <= last; ++n) {
    set_colour(p.screen, 11);
    goto_column(p.screen, column);
    write_number(p.screen, n, 2);
    write(p.screen, " ");
    set_colour(p.screen, 10);
    write(p.screen, list.names[n]);
    console_brighten(p.console);
    column += 15;
    if (n % 5 == 0) {
      write_line(p.screen);
      column = 4;
    }
  }
}

void run_file_selection(Program& p) {
  FileList& list = p.file_list;
  SelectionState& s = p.selection;
  ToolkitState& t = p.toolkit;
  bool automatic = p.shell.auto_mode;

  // A conversion may have added a file since the list was made.
  if (list.stale) {
    list.count = build_file_list(p);
    sort_file_list(p, 1, list.count);
  }
  clear_window(p.screen);
  Text title(p.shell.menu_state == 2 ? "List Standard Midi File Sequences" : "Convert Standard Midi Files");
  if (list.truncated) title.add(FILE_LIST_FULL_NOTE);
  show_status(p.screen, title.view());

  t.field_page = s.saved_page;
  int16_t pages = file_page_count(list.count);
  show_file_page(p);

  for (;;) {
    go_to(p.screen, 2, prompt_row(list.count));
    set_colour(p.screen, 10);
    write_line(p.screen);
    write(p.screen, " Select A File: ");
    int16_t shown = t.field_page;

    if (automatic) {
      s.selected_number = wrapping_add(s.selected_number, 1);
      write_number(p.screen, s.selected_number);
      while (key_waiting_now(p.console)) get_key(p.screen);
    } else {
      s.selected_number = edit_number(p.screen, list.count > 99 ? 3 : 2, s.selected_number);
    }

    if (s.selected_number > list.count) {
      t.last_key = KEY_ESC;
    } else if (s.selected_number >= 0) {
      s.selected_name = list.names[s.selected_number];
    } else {
      s.selected_name.clear();
    }

    if (t.field_page < 1) t.field_page = 1;
    if (t.field_page > pages) t.field_page = pages;
    if (t.field_page != shown) show_file_page(p);

    if (!automatic && t.last_key != KEY_ENTER && t.last_key != KEY_ESC) continue;
    if (t.last_key == KEY_ESC || s.selected_number == 0 || s.selected_number <= list.count) break;
  }

  write(p.screen, "    ");
  if (t.last_key != KEY_ESC) {
    Text file_name(s.selected_name);
    file_name.add(".MID");
    bool chosen = s.selected_number != 0 && !s.selected_name.empty();
    if (chosen && file_exists(p, file_name.view())) open_and_hand_over(p, file_name);
    t.field_page = file_page_of(s.selected_number);
  }
  s.saved_page = t.field_page;
}
