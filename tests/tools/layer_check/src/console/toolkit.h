#include "terminal/cp437.h"

#include <vector>
