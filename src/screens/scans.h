// The Type 0 and Type 1 scans and the track table.
#pragma once

#include <cstdint>

#include "analysis/file_scan.h"
#include "analysis/track_scan.h"

struct Program;

constexpr int TRACK_TABLE_LIMIT = 36;
// A Type 0 file has one track; the scan and the conversion read no other.
constexpr const char* TYPE0_TRACKS_BEYOND_FIRST_TEXT = " Only the first track of a Type 0 file is read.";

// The records of the program's open file that the scans and listings work on.
ScanRecords scan_records(Program& p);
void scan_type0(Program& p);
void scan_type1(Program& p);
void show_track_table(Program& p, int32_t first_track);
// A category's summary name, bright when its filter allows it and dim when not.
void write_category_name(Program& p, int category);
