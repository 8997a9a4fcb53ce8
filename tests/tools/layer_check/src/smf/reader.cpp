// A reader that reaches up twice.
#include "base/text.h"

#include "shell/program.h"

#include "../console/toolkit.h"

#include "no/such/header.h"
