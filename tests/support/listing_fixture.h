// A file opened and checked the way the selection screen hands it to the
// file job: the work window open, every filter category allowed, the header
// read and the per-file defaults set.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "smf/input_stream.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

inline void open_screen(TestProgram& t) {
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  open_work_window(t.p().screen);
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) t.p().file.filters.allowed[k] = true;
}

inline void open_selected_file(TestProgram& t, const Bytes& bytes, const std::string& base = "SONG") {
  open_screen(t);
  t.dir.write_file(base + ".MID", bytes);
  check_io(stream_open(t.p().file.input, t.p().files, base + ".MID"));
  ASSERT_TRUE(read_smf_header(t.p().file.input, t.p().file.header));
  set_file_defaults(t.p().file.summary, t.p().file.walk, t.p().file.meter, t.p().file.results, t.p().file.header);
  t.p().selection.selected_name = Text(base);
  t.p().listing.listing_line_count = 2;
  t.p().file.results.first_tempo = 0;
  t.p().toolkit.last_key = KEY_ENTER;
}

// Screen rows are absolute; the work window starts at column 2, row 2.
inline std::string window_row(const TestProgram& t, int row, int first = 1, int last = 78) {
  return t.row(row + 1, first + 1, last + 1);
}
// As many characters from column, row as the expected text has.
inline std::string window_text(const TestProgram& t, int row, int column, const std::string& expected) {
  return window_row(t, row, column, column + static_cast<int>(expected.size()) - 1);
}
inline uint8_t window_attribute(const TestProgram& t, int column, int row) { return t.attribute(column + 1, row + 1); }
inline bool high_intensity(uint8_t attribute) { return (attribute & 0x08) != 0; }
