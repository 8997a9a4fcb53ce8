// The one way the program ends: the end hook chain runs, then the program
// unwinds to its entry, which restores the terminal and reports any error.
#pragma once

#include <string>

#include "base/io_failure.h"

struct Program;

// Thrown to end the program; caught only by the entry point and the tests.
struct ProgramEnd {
  int exit_code = 0;
  std::string report;  // shown below the exit screen, empty for a normal end
};

using EndHook = void (*)(Program&);

// Installs a hook and returns the one it replaces.
EndHook install_end_hook(Program& p, EndHook hook);

// Runs the end hook chain and ends the program normally.
[[noreturn]] void end_program(Program& p, int exit_code = 0, const std::string& report = {});

// A file or device operation failed with this error number.
[[noreturn]] void fatal_error(Program& p, int error_number, const char* what);

// Checks a platform result: 0 passes, anything else is fatal.
inline void check_io(Program& p, int error_number, const char* what) {
  if (error_number != 0) fatal_error(p, error_number, what);
}

inline void check_io(Program& p, const IoFailure& failure) {
  if (failed(failure)) fatal_error(p, failure.error_number, failure.what);
}
