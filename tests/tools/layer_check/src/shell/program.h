#include "describe/meta.h"
