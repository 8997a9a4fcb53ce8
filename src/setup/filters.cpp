// The event-category filters: start values and the file "MidFiltr.CFG" of
// sixteen lines.
#include "setup/filters.h"

#include <cerrno>

#include "base/io_failure.h"
#include "platform/file_search.h"

namespace {

// Lines of a text file over the byte reads: a line ends at CR LF, LF or CR,
// and only the first FILTER_LINE_LIMIT characters are kept. A last line
// without its line end still counts.
struct LineReader {
  FileHandle file = NO_FILE;
  uint8_t buffer[256] = {};
  int fill = 0;
  int index = 0;
  bool ended = false;
  bool after_cr = false;  // the last line ended at a CR: an LF right after it belongs to it
  int error = 0;          // the read that failed; the file then ends there
};

// The next byte of the file, or -1 at its end.
int next_byte(FileServices& files, LineReader& r) {
  if (r.index == r.fill) {
    if (r.ended) return -1;
    int got = 0;
    r.error = files.read(r.file, r.buffer, static_cast<int>(sizeof r.buffer), got);
    r.fill = r.error == 0 ? got : 0;
    r.index = 0;
    if (r.fill == 0) {
      r.ended = true;
      return -1;
    }
  }
  return r.buffer[r.index++];
}

// False when the file has no further line.
bool read_line(FileServices& files, LineReader& r, Text& line) {
  line.clear();
  bool any = false;
  for (int c = next_byte(files, r); c >= 0; c = next_byte(files, r)) {
    const bool after_cr = r.after_cr;
    r.after_cr = c == '\r';
    if (c == '\n' && after_cr && !any) continue;
    if (c == '\n' || c == '\r') return true;
    any = true;
    if (line.length < FILTER_LINE_LIMIT) line.add_char(static_cast<uint8_t>(c));
  }
  return any;
}

// Whether the line's first word is word, in any letter case, after any blanks.
bool starts_with_word(const Text& line, std::string_view word) {
  int i = 0;
  while (i < line.length && (line.at(i) == ' ' || line.at(i) == '\t')) ++i;
  for (char w : word) {
    if (i >= line.length) return false;
    uint8_t c = line.at(i++);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c != static_cast<uint8_t>(w)) return false;
  }
  // The word ends there: a blank, the number, or the line's end follows.
  return i == line.length || line.at(i) == ' ' || line.at(i) == '\t' || (line.at(i) >= '0' && line.at(i) <= '9');
}

constexpr uint8_t BYTE_ORDER_MARK[3] = {0xEF, 0xBB, 0xBF};

void drop_byte_order_mark(Text& line) {
  if (line.length < 3) return;
  for (int i = 0; i < 3; ++i)
    if (line.at(i) != BYTE_ORDER_MARK[i]) return;
  Text rest;
  for (int i = 3; i < line.length; ++i) rest.add_char(line.at(i));
  line = rest;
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

// Lines count by order: the number after the word is not read.
FilterFileReading read_filter_file(FileServices& files, std::string_view name) {
  FilterFileReading reading;
  set_filter_start_values(reading.filters);
  if (!file_exists(files, name)) return reading;
  LineReader reader;
  if (files.open_read(name, reader.file) != 0) {
    reading.readable = false;
    return reading;
  }
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    Text line;
    const bool got = read_line(files, reader, line);
    if (k == 1) drop_byte_order_mark(line);
    if (got && starts_with_word(line, "allow")) {
      reading.filters.allowed[k] = true;
    } else if (got && starts_with_word(line, "filter")) {
      reading.filters.allowed[k] = false;
    } else {
      reading.bad_lines.push_back(k);
    }
  }
  int close_error = files.close(reader.file);
  if (reader.error == 0 && close_error == 0) return reading;
  FilterFileReading unreadable;
  set_filter_start_values(unreadable.filters);
  unreadable.readable = false;
  return unreadable;
}

Text filter_file_note(const FilterFileReading& reading) {
  if (!reading.readable) return Text(FILTER_FILE_UNREADABLE_NOTE);
  const auto bad = static_cast<int>(reading.bad_lines.size());
  if (bad == 0) return {};
  Text note(FILTER_FILE_NAME);
  if (bad == 1) return note.add(" line ").add_number(reading.bad_lines[0]).add(" not Allow/Filter: start value used");
  return note.add(": ").add_number(bad).add(" lines not Allow/Filter: start values used");
}

bool load_filter_settings(FilterSet& filters, FileServices& files) {
  const FilterFileReading reading = read_filter_file(files);
  filters = reading.filters;
  return reading.readable;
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
