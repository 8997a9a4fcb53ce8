// The file job: list a chosen file on the screen or the printer, or hand it
// to a conversion.
#pragma once

#include <cstdint>

struct Program;

struct ListingState {
  bool printer_flag = false;
  int16_t listing_line_count = 0;
};

void run_file_job(Program& p);
void list_to_screen(Program& p);
void list_to_printer(Program& p);
