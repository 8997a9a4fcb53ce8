// Type 0 to Type 1 and Type 1 to Type 0.
#pragma once

struct Program;

void convert_to_type1(Program& p);
void convert_to_type0(Program& p);
