#include "console/toolkit.h"  // the toolkit is above the platform

#include "files.h"
#include "terminal/cp437.h"  // the terminal comes after the platform folder
