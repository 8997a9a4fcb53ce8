// The event-category filters: start values and the file "MidFiltr.CFG" of
// sixteen lines.
#include "setup/filters.h"

#include <cerrno>

#include "base/io_failure.h"
#include "platform/file_search.h"

namespace {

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
bool read_line(FileServices& files, LineReader& r, Text& line) {
  line.clear();
  bool any = false;
  for (;;) {
    if (r.index == r.fill) {
      if (r.ended) return any;
      int got = 0;
      r.error = files.read(r.file, r.buffer, static_cast<int>(sizeof r.buffer), got);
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

void write_all(FileServices& files, FileHandle file, const Text& text) {
  int stored = 0;
  check_io(files.write(file, reinterpret_cast<const uint8_t*>(text.chars), text.length, stored),
           "writing MidFiltr.CFG");
  if (stored != text.length) throw IoFailure{ENOSPC, "writing MidFiltr.CFG"};
}

}  // namespace

bool category_allowed(const FilterSet& filters, int category) {
  return category >= 1 && category <= FILTER_CATEGORIES && filters.allowed[category];
}

void set_filter_start_values(FilterSet& filters) {
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) filters.allowed[k] = true;
  filters.allowed[CATEGORY_OTHER_CONTROLLERS] = false;
}

// Only the first character of each line counts, an upper-case "A" meaning
// allowed; the number after the word is not read, so lines count by order.
// A file that cannot be read leaves the start values, and false says so.
bool load_filter_settings(FilterSet& filters, FileServices& files) {
  set_filter_start_values(filters);
  if (!file_exists(files, FILTER_FILE_NAME)) return true;
  LineReader reader;
  if (files.open_read(FILTER_FILE_NAME, reader.file) != 0) return false;
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    Text line;
    bool got = read_line(files, reader, line);
    filters.allowed[k] = got && !line.empty() && line.at(0) == 'A';
  }
  int close_error = files.close(reader.file);
  if (reader.error == 0 && close_error == 0) return true;
  set_filter_start_values(filters);
  return false;
}

void save_filter_settings(const FilterSet& filters, FileServices& files) {
  FileHandle file = NO_FILE;
  check_io(files.create(FILTER_FILE_NAME, file), "creating MidFiltr.CFG");
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    Text line(filters.allowed[k] ? "Allow " : "Filter ");
    line.add_number(k).add("\r\n");
    write_all(files, file, line);
  }
  check_io(files.close(file), "closing MidFiltr.CFG");
}
