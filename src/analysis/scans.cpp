// PLACEHOLDER: the scans and the track table are built by the listing work.
#include "analysis/scans.h"

#include "shell/program.h"

void scan_type0(Program& p) { (void)p; }
void scan_type1(Program& p) { (void)p; }
void show_track_table(Program& p, int32_t first_track) {
  (void)p;
  (void)first_track;
}
