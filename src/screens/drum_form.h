// The drum map editor, and the loaded map's description on the screen.
#pragma once

struct Program;

// The description of the map just loaded, on a line of its own after an empty one.
void show_drum_description(Program& p);
void run_drum_setup(Program& p);
