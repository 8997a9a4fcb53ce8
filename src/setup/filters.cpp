#include "setup/filters.h"

#include "shell/program.h"

bool category_allowed(const Program& p, int category) {
  return category >= 1 && category <= FILTER_CATEGORIES && p.filters.allowed[category];
}

// PLACEHOLDER (replaced by the file selection and setup work): start values only.
void load_filter_settings(Program& p) {
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) p.filters.allowed[k] = true;
  p.filters.allowed[7] = false;
}
