// The list of ".MID" files and the selection screen that opens one.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "program/file_records.h"

struct Program;

constexpr int FILES_PER_PAGE = 90;
constexpr int BASE_NAME_LIMIT = 8;
constexpr int SORT_STACK_SIZE = 30;
// Added to the screen's title when the folder holds more files than the list.
constexpr const char* FILE_LIST_FULL_NOTE = "  (first 999 files only)";

int build_file_list(Program& p);
void sort_file_list(Program& p, int32_t first, int32_t last);
bool file_exists(Program& p, std::string_view name);
void show_file_page(Program& p);
void run_file_selection(Program& p);

// Pages of the list: an empty list has one page.
int16_t file_page_count(int32_t count);
// The page that shows number n (page 1 for 0).
int16_t file_page_of(int32_t n);
