#include "console/platform/cp437.h"

#include <vector>
