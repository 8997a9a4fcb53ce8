// Words for meta events, and what tempo, time signature and text events mean.
#pragma once

#include <cstdint>

#include "console/text.h"

struct Program;

Text describe_meta_event(Program& p, uint8_t type);
Text key_name(int8_t sharps_flats);
void set_meter(Program& p, uint8_t numerator, uint8_t denominator_power);
// Beats per minute of a Set Tempo value in microseconds per quarter note.
int32_t tempo_from_microseconds(int32_t microseconds);
