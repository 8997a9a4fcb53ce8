// PLACEHOLDER: drum maps are built by the setup work.
#include "setup/drum_map.h"

#include "shell/program.h"

void reset_drum_map(Program& p) {
  for (int n = 0; n < 128; ++n) p.drum_map.notes[n] = static_cast<uint8_t>(n);
}
void load_drum_map(Program& p, bool show) {
  (void)p;
  (void)show;
}
void save_drum_map(Program& p) { (void)p; }
void run_drum_setup(Program& p) { p.toolkit.last_key = KEY_BLANK; }
