// Program start, the main menu, the command line and the exit screen.
#pragma once

struct Program;

constexpr const char* PRODUCT_TITLE = "Vantrell Korvane Utility Software";

// Runs the whole program: start-up, then the main menu until the end.
// Always ends by throwing ProgramEnd.
[[noreturn]] void run_program(Program& p);

void show_title_frame(Program& p);
void parse_command_line(Program& p);
void show_exit_screen(Program& p);
void run_main_menu(Program& p);
// The start values other parts of the program rely on.
void set_start_values(Program& p);
