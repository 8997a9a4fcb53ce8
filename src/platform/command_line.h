// The options of the command line. Every word that is not an option goes to
// the program, which looks for its "/CM" switch among them.
#pragma once

#include <string>
#include <vector>

struct CommandLine {
  enum class Action { run, help, version, refuse };
  Action action = Action::run;
  std::string printer;       // --printer=FILE or --printer='|COMMAND'; empty for the default
  bool printer_raw = false;  // --printer-raw: the listing's bytes unchanged, not as UTF-8 text
  std::vector<std::string> words;
  std::string error;  // why the command line was refused
};

// The exit code for a refused command line.
constexpr int USAGE_EXIT_CODE = 2;

CommandLine read_command_line(int argc, const char* const* argv);
std::string usage_text();
std::string version_text();
