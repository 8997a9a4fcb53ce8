// The sixteen event-category filters and their file.
#pragma once

#include "describe/channel_text.h"

#include "platform/file_services.h"

constexpr const char* FILTER_FILE_NAME = "MidFiltr.CFG";
constexpr int FILTER_CATEGORIES = 16;
constexpr int FILTER_LINE_LIMIT = 80;
// Said once on the status line when the filter file cannot be read.
constexpr const char* FILTER_FILE_UNREADABLE_NOTE = "MidFiltr.CFG unreadable: start values used";

struct FilterSet {
  bool allowed[FILTER_CATEGORIES + 1] = {};  // 1..16
};

bool category_allowed(const FilterSet& filters, int category);
// The start values: every category allowed but 7, "Other Controllers".
void set_filter_start_values(FilterSet& filters);
// Sets the start values, then those of "MidFiltr.CFG" when it exists; false
// when it exists but cannot be read (the start values stay).
bool load_filter_settings(FilterSet& filters, FileServices& files);
void save_filter_settings(const FilterSet& filters, FileServices& files);
