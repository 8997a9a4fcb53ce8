// The one way the program ends: the end hook chain runs, then the program
// unwinds to its entry, which restores the terminal and reports any error.
// The layers below report a failure by throwing IoFailure and the end of the
// keyboard input by throwing KeyboardInputEnded; the program's run turns
// either into its end here.
#pragma once

#include <exception>
#include <string>

#include "base/io_failure.h"
#include "terminal/console_device.h"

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

// Ends the program for the failure or keyboard end that escaped its run.
[[noreturn]] void end_escaped(Program& p, std::exception_ptr escaped);

// Runs body as the program: a failure or the end of the keyboard input that
// escapes it ends the program through the end hooks (by throwing ProgramEnd).
template <class Body>
void run_as_program(Program& p, Body&& body) {
  try {
    body();
  } catch (const IoFailure&) {
    end_escaped(p, std::current_exception());
  } catch (const KeyboardInputEnded&) {
    end_escaped(p, std::current_exception());
  }
}
