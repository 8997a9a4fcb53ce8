// Type 0 to Type 1 and Type 1 to Type 0.
#pragma once

#include "convert/type_conversion.h"

struct Program;

// The program's records of a conversion, with the screen's effects.
ConversionRecords conversion_records(Program& p);

void convert_to_type1(Program& p);
void convert_to_type0(Program& p);
