#include "console/toolkit.h"  // the toolkit is above the platform

#include "files.h"
