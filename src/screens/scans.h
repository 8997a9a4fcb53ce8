// The Type 0 and Type 1 scans and the track table.
#pragma once

#include <cstdint>

#include "analysis/file_scan.h"
#include "analysis/track_scan.h"

struct Program;

constexpr int TRACK_TABLE_LIMIT = 36;
// A Type 0 file has one track; the scan and the conversion read no other.
constexpr const char* TYPE0_TRACKS_BEYOND_FIRST_TEXT = " Only the first track of a Type 0 file is read.";

// What a scan on the screen is for: the summary and the listing, or a
// conversion, whose start comes with it.
enum class ScanFor : uint8_t { Listing, Conversion };
// The scan of a Type 0 file and of a Type 1 or 2 file, with their screens.
void scan_type0(Program& p, ScanFor purpose);
void scan_type1(Program& p, ScanFor purpose);
void show_track_table(Program& p, int32_t first_track);
// A category's summary name, bright when its filter allows it and dim when not.
void write_category_name(Program& p, int category);
