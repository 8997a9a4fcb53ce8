#include "describe/meta.h"

#include "base/text.h"
