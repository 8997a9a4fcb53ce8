// A map of where a song plays: a row per channel (Type 0) or track (Type 1
// and 2) that plays notes, a column per measure, or per group of measures so
// that it fits a width, each cell shaded by how much of its time a note
// sounds in the row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "pictures/piano_roll.h"
#include "song/song.h"

constexpr int MAP_LEVELS = 5;  // nothing, up to a quarter, a half, three quarters, more

struct MapRow {
  int number = 1;               // the channel or track, from 1
  std::string label;            // its program or track name, as UTF-8
  std::vector<uint8_t> levels;  // one for each column, 0 to MAP_LEVELS - 1
};

struct MeasureMap {
  bool by_channel = false;
  int64_t measures = 1;
  int64_t measures_per_column = 1;
  std::vector<MapRow> rows;
};

constexpr int MAP_LABEL_WIDTH = 16;  // "10 Drums" and the like, then the cells

MeasureMap measure_map(const Song& song, int width, const TextDecoder& decode);
// The map's lines, at most width columns each: the measure numbers, then a
// line per row, its cells as blocks (" ░▒▓█") or in ASCII (" .:+#").
std::string measure_map_text(const MeasureMap& map, bool utf8);
