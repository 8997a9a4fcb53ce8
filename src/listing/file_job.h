// The file job: list a chosen file on the screen or the printer, or hand it
// to a conversion.
#pragma once

#include "program/file_records.h"

struct Program;

void run_file_job(Program& p);
void list_to_screen(Program& p);
void list_to_printer(Program& p);
