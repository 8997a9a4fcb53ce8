// The Type 0 and Type 1 scans and the track table.
#pragma once

#include <cstdint>

struct Program;

constexpr int TRACK_TABLE_LIMIT = 36;

void scan_type0(Program& p);
void scan_type1(Program& p);
void show_track_table(Program& p, int32_t first_track);
