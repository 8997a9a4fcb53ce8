#include "describe/meta.h"
#include "../analysis/scan.h"
