// Drum conversion maps: the ".DRM" files, loading and the editor.
#pragma once

#include <cstdint>

#include "base/text.h"

struct Program;

constexpr const char* DRUM_EXTENSION = ".DRM";
constexpr int DRUM_FILE_SIZE = 208;
constexpr int DRUM_DESCRIPTION_RECORD = 80;
constexpr int DRUM_DESCRIPTION_READ = 60;
constexpr int DRUM_DESCRIPTION_WIDTH = 50;
constexpr int DRUM_NOTES = 128;
constexpr uint8_t DRUM_RECORD_END = 0x1A;

struct DrumMap {
  uint8_t notes[DRUM_NOTES] = {};
  Text description;
};

void reset_drum_map(Program& p);
// Reads drum file name + ".DRM"; the caller has made sure it exists. A map
// byte above 127 leaves its note unchanged, so no note above 127 is written.
void load_drum_map(Program& p, bool show);
void save_drum_map(Program& p);
void run_drum_setup(Program& p);
