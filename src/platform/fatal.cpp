/*
 * Ends the program by running the end hooks, flushing the screen and throwing ProgramEnd with the
 * exit code and report; fatal errors take the same path.
 */
#include "platform/fatal.h"

#include <cstring>

#include "shell/program.h"

EndHook install_end_hook(Program& p, EndHook hook) {
  EndHook previous = p.shell.end_hook;
  p.shell.end_hook = hook;
  return previous;
}

void end_program(Program& p, int exit_code, const std::string& report) {
  // A hook that ends the program itself gets here again and skips the chain.
  if (!p.shell.ending) {
    p.shell.ending = true;
    // Each hook reinstates the one installed before it, so the chain runs newest first.
    while (p.shell.end_hook != nullptr) {
      EndHook hook = p.shell.end_hook;
      // Cleared first, so that a hook which reinstates nothing ends the loop.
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
  // An exit status keeps eight bits: 256 would read as 0, success, so it becomes 1.
  end_program(p, error_number & 0xFF ? error_number & 0xFF : 1, report);
}
