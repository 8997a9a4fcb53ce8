// PLACEHOLDER: the conversions are built by the conversion work.
#include "convert/conversions.h"

#include "shell/program.h"

void convert_to_type1(Program& p) { p.toolkit.last_key = KEY_BLANK; }
void convert_to_type0(Program& p) { p.toolkit.last_key = KEY_BLANK; }
