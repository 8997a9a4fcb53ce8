#include "platform/files.h"  // a later folder of the platform layer
