#include "platform/files.h"  // one layer with src/platform
