// The form that sets the event-category filters.
#pragma once

struct Program;

void run_filter_setup(Program& p);
