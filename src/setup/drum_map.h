// Drum conversion maps: the ".DRM" files, loading and the editor.
#pragma once

#include <cstdint>

#include "console/text.h"

struct Program;

constexpr int DRUM_FILE_SIZE = 208;
constexpr int DRUM_DESCRIPTION_RECORD = 80;
constexpr int DRUM_DESCRIPTION_READ = 60;
constexpr int DRUM_DESCRIPTION_WIDTH = 50;

struct DrumMap {
  uint8_t notes[128] = {};
  Text description;
};

void reset_drum_map(Program& p);
void load_drum_map(Program& p, bool show);
void save_drum_map(Program& p);
void run_drum_setup(Program& p);
