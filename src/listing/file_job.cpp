// PLACEHOLDER: the file job is built by the listing work.
#include "listing/file_job.h"

#include "shell/program.h"

void run_file_job(Program& p) {
  p.listing.listing_line_count = 0;
  p.toolkit.last_key = KEY_BLANK;
}
void ask_listing_to_printer(Program& p) { (void)p; }
void list_to_screen(Program& p) { (void)p; }
void list_to_printer(Program& p) { (void)p; }
