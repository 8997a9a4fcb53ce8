// The sixteen event-category filters and their file.
#pragma once

#include <string_view>
#include <vector>

#include "platform/file_services.h"
#include "setup/event_categories.h"

constexpr const char* FILTER_FILE_NAME = "MidFiltr.CFG";
constexpr int FILTER_CATEGORIES = 16;
constexpr int FILTER_LINE_LIMIT = 80;
// Said once on the status line when the filter file cannot be read.
constexpr const char* FILTER_FILE_UNREADABLE_NOTE = "MidFiltr.CFG unreadable: start values used";

struct FilterSet {
  bool allowed[FILTER_CATEGORIES + 1] = {};  // 1..16
};

// What reading a filter file found. A line (1 to 16) that is neither "Allow"
// nor "Filter", in any letter case, or that the file lacks, leaves its
// category at the start value and is named in bad_lines.
struct FilterFileReading {
  FilterSet filters;
  bool readable = true;  // false: the file exists but cannot be read, and every category has its start value
  std::vector<int> bad_lines;
};

bool category_allowed(const FilterSet& filters, int category);
// The start values: every category allowed but 7, "Other Controllers".
void set_filter_start_values(FilterSet& filters);
// Reads the filter file name: the start values where there is none. Lines end
// at CR LF, LF or CR; a UTF-8 byte order mark before the first is passed over.
FilterFileReading read_filter_file(FileServices& files, std::string_view name = FILTER_FILE_NAME);
// What the first menu's status line says of a reading, once; empty when all is well.
Text filter_file_note(const FilterFileReading& reading);
// Sets the start values, then those of "MidFiltr.CFG" when it exists; false
// when it exists but cannot be read (the start values stay).
bool load_filter_settings(FilterSet& filters, FileServices& files);
void save_filter_settings(const FilterSet& filters, FileServices& files);
