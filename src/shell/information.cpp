// PLACEHOLDER: the information screen and the setup menu are built by the
// file selection and setup work; until then they only wait for a key.
#include "shell/information.h"

#include "shell/program.h"

void show_information(Program& p, bool startup) {
  (void)startup;
  clear_window(p);
  show_status(p, "");
  get_key(p);
}

void run_setup_menu(Program& p) {
  show_message(p, " Function Not Available in this Version");
  p.toolkit.last_key = KEY_BLANK;
}
