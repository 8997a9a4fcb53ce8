// Words for meta events, and what tempo, time signature and text events mean.
#pragma once

#include <cstdint>

#include "base/text.h"

struct SmfRecords;

// The text of the meta event just read, applying tempo, time signature and
// texts. A time signature's denominator power above 14 has no 16-bit power of
// two and reads as "2^" and the power.
Text describe_meta_event(SmfRecords& file, uint8_t type);
Text key_name(int8_t sharps_flats);
// Beats per minute of a Set Tempo value in microseconds per quarter note,
// rounded as binary floating point with a 40-bit significand rounds it. A
// value below 1832 (0 included) gives more than the 16-bit tempo holds and
// is taken as the largest tempo, 32767.
int32_t tempo_from_microseconds(int32_t microseconds);
