// Drum conversion maps and their ".DRM" files.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "platform/file_services.h"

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

// The file of a map: its base name and ".DRM".
Text drum_file_name(const Text& base_name);
void reset_drum_map(DrumMap& drum_map);
// Reads base name + ".DRM"; the caller has made sure it exists. A map byte
// above 127 leaves its note unchanged, so no note above 127 is written.
void load_drum_map(DrumMap& drum_map, FileServices& files, const Text& base_name);
void save_drum_map(const DrumMap& drum_map, FileServices& files, const Text& base_name);
