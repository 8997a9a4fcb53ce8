/*
 * Turns the arguments into a CommandLine and supplies the help and version texts; it prints
 * nothing itself. The arguments are read from left to right, and the first that asks for help or
 * the version, or is refused, decides the action and ends the reading.
 */
#include "platform/command_line.h"

#include <string_view>

#include "base/quoting.h"
#include "base/version.h"
#include "platform/file_printer.h"

// Since the first deciding option wins, --help before an unknown option shows the help, while the
// unknown one first is refused. A repeated --printer=FILE replaces the earlier one.
CommandLine read_command_line(int argc, const char* const* argv) {
  CommandLine line;
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view word = argv[i];
    // A single dash makes no option apart from -h and -V: -x is kept as a word. After --
    // everything is a word, even --help.
    if (options_end || (word.substr(0, 2) != "--" && word != "-h" && word != "-V")) {
      line.words.emplace_back(word);
    } else if (word == "--") {
      options_end = true;
    } else if (word == "--help" || word == "-h") {
      line.action = CommandLine::Action::help;
      return line;
    } else if (word == "--version" || word == "-V") {
      line.action = CommandLine::Action::version;
      return line;
    } else if (word.substr(0, 10) == "--printer=" && word.size() > 10) {
      line.printer = word.substr(10);
    } else if (word == "--printer-raw") {
      line.printer_raw = true;
    } else if (word == "--printer" || word == "--printer=") {
      line.action = CommandLine::Action::refuse;
      line.error = "--printer needs a file or a command: --printer=FILE or --printer='|COMMAND'";
      return line;
    } else {
      line.action = CommandLine::Action::refuse;
      line.error = "unknown option " + shown_name(word);
      return line;
    }
  }
  // Checked after the loop, so only the printer finally chosen counts, and a request for help is
  // never refused over it.
  if (std::string problem = printer_file_problem(line.printer); !problem.empty()) {
    line.action = CommandLine::Action::refuse;
    line.error = problem;
  }
  return line;
}

std::string usage_text() {
  // The std::string in front makes each + join text, which bare literals cannot do, and the
  // default shown follows DEFAULT_PRINTOUT.
  return std::string(
             "Usage: korvane [OPTION]... [/CM]\n"
             "  or:  korvane list|info|convert|check|repair|lyrics|roll [OPTION]... FILE...\n"
             "Lists and converts the Standard MIDI Files (.MID) of the current directory on\n"
             "its screen; the commands list, info, convert, check, repair, lyrics and roll\n"
             "work on the files named\n"
             "(korvane COMMAND --help tells their options).\n"
             "\n"
             "  /CM               convert every .MID file of the directory in turn\n"
             "  --printer=FILE    append printed listings to FILE (default: ") +
         DEFAULT_PRINTOUT +
         ")\n"
         "  --printer='|CMD'  send printed listings to the command CMD, for example '|lp'\n"
         "  --printer-raw     print the listing's bytes unchanged, not as UTF-8 text\n"
         "  -h, --help        show this help and exit\n"
         "  -V, --version     show the version and exit\n"
         "\n"
         "When standard input is not a terminal its bytes are the keys, for example:\n"
         "  printf ' \\r\\r' | korvane /CM\n";
}

std::string version_text() { return std::string("korvane ") + PROGRAM_VERSION + "\n"; }
