// What the program keeps of the file list, the chosen file and its listing
// from one screen to the next.
#pragma once

#include <cstdint>

#include "base/text.h"

constexpr int FILE_LIST_CAPACITY = 999;  // what three digits select

struct FileList {
  Text names[FILE_LIST_CAPACITY + 1];  // entry 0 stays empty
  int32_t count = 0;
  bool stale = false;
  bool truncated = false;  // the directory held more names than fit
  int32_t left_out = 0;    // how many more
};

struct SelectionState {
  int16_t saved_page = 1;
  int32_t selected_number = 0;
  Text selected_name;
};

struct ListingState {
  bool printer_flag = false;
  int16_t listing_line_count = 0;
};
