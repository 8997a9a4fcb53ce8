// Describing comes before the scans.
#include "analysis/scan.h"
