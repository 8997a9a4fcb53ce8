// PLACEHOLDER: the file list and the selection screen are built by the file
// selection work; until then the list is empty and a visit ends at once.
#include "listing/file_list.h"

#include "shell/program.h"

int build_file_list(Program& p) {
  p.file_list.stale = false;
  return 0;
}

void sort_file_list(Program& p, int32_t first, int32_t last) {
  (void)p;
  (void)first;
  (void)last;
}

bool file_exists(Program& p, std::string_view name) {
  DirectorySearch search;
  Text found;
  if (name.find_first_of("?*") != std::string_view::npos) return false;
  return p.files.find_first(name, 7, search, found) == 0;
}

void show_file_page(Program& p) { clear_window(p); }

void run_file_selection(Program& p) {
  p.toolkit.last_key = KEY_ESC;
  p.selection.selected_name.clear();
}
