// The information screen and the setup menu.
#pragma once

struct Program;

void show_information(Program& p, bool startup);
void run_setup_menu(Program& p);
