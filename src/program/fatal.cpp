#include "program/fatal.h"

#include <cstring>

#include "program/program.h"

EndHook install_end_hook(Program& p, EndHook hook) {
  EndHook previous = p.shell.end_hook;
  p.shell.end_hook = hook;
  return previous;
}

void end_program(Program& p, int exit_code, const std::string& report) {
  if (!p.shell.ending) {
    p.shell.ending = true;
    // Each hook reinstates the one installed before it, so the chain runs newest first.
    while (p.shell.end_hook != nullptr) {
      EndHook hook = p.shell.end_hook;
      p.shell.end_hook = nullptr;
      hook(p);
    }
  }
  p.device.flush_screen();
  throw ProgramEnd{exit_code, report};
}

void fatal_error(Program& p, int error_number, const char* what) {
  p.files.abandon_created_files();
  std::string report = "Error " + std::to_string(error_number) + ": " + std::strerror(error_number);
  if (what != nullptr && *what != '\0') report += " (" + std::string(what) + ")";
  end_program(p, error_number & 0xFF ? error_number & 0xFF : 1, report);
}

// The end itself may meet another failure (a device that fails while the exit
// screen is drawn): the program then ends with that one, the hooks done.
void end_escaped(Program& p, std::exception_ptr escaped) {
  for (;;) {
    try {
      try {
        std::rethrow_exception(escaped);
      } catch (const IoFailure& failure) {
        fatal_error(p, failure.error_number, failure.what);
      } catch (const KeyboardInputEnded&) {
        end_program(p, KEYBOARD_ENDED_EXIT_CODE, KEYBOARD_ENDED_REPORT);
      }
    } catch (const IoFailure&) {
      escaped = std::current_exception();
    } catch (const KeyboardInputEnded&) {
      escaped = std::current_exception();
    }
  }
}
