// Program start, the main menu, the command line and the exit screen.
#pragma once

#include "base/text.h"

struct Program;

constexpr const char* PRODUCT_TITLE = "Vantrell Korvane Utility Software";

// The maker's contact block, the same words on every screen that shows it: four
// lines in the exit box, which has room for 23 characters a line.
constexpr int CONTACT_LINES = 4;
constexpr const char* CONTACT_BLOCK[CONTACT_LINES] = {"Vantrell Software", "14 Harbour Lane", "Vantrell",
                                                      "help@vantrell.example"};
// The block in two lines, for the title and information screens: the name and
// the address on one, the mail address on the other.
Text contact_line(int line);

// Runs the whole program: start-up, then the main menu until the end.
// Always ends by throwing ProgramEnd.
[[noreturn]] void run_program(Program& p);

void show_title_frame(Program& p);
void parse_command_line(Program& p);
void show_exit_screen(Program& p);
