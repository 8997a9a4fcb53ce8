// The entry: reads the options, picks the console for what the program runs on
// (a terminal, or pipes for a batch), runs the program and reports its end.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <exception>
#include <memory>
#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "platform/command_line.h"
#include "platform/file_printer.h"
#include "platform/posix_files.h"
#include "platform/signal_cleanup.h"
#include "platform/standard_streams.h"
#include "program/fatal.h"
#include "program/program.h"
#include "shell/shell.h"
#include "terminal/pipe_console.h"
#include "terminal/terminal_console.h"

namespace {

// Runs the program to its end, whatever way it ends, and gives its exit code and report.
ProgramEnd run_to_end(Program& p) {
  try {
    run_as_program(p, [&] { run_program(p); });
  } catch (const ProgramEnd& end) {
    return end;
  } catch (const std::exception& e) {
    // Unforeseen, but it still ends through the end hooks, so the exit screen is drawn.
    std::string report = std::string("korvane: ") + e.what();
    try {
      run_as_program(p, [&] { end_program(p, 1, report); });
    } catch (const ProgramEnd& end) {
      return end;
    } catch (...) {
    }
    return ProgramEnd{1, report};
  }
  return ProgramEnd{};
}

int error_exit_code(int error_number) { return (error_number & 0xFF) != 0 ? error_number & 0xFF : 1; }

// The help and the version are the whole of what such a run does: lost, they are its failure.
int print_to_standard_output(const std::string& text) {
  if (int error = write_to_fd(STANDARD_OUTPUT, text); error != 0) {
    std::fprintf(stderr, "korvane: writing standard output: %s\n", std::strerror(error));
    return 1;
  }
  return 0;
}

class DescriptorSink : public ByteSink {
 public:
  explicit DescriptorSink(int fd) : fd_(fd) {}
  int write(std::string_view bytes) override { return write_to_fd(fd_, bytes); }

 private:
  int fd_;
};

// `korvane list|info|convert|check|repair ...`: the command-line program, without a screen.
int run_command_line_program(int argc, char** argv) {
  // Ctrl+C leaves no temporary file of an output behind, and a reader that has
  // gone (a pipe into head) ends the program quietly, as it ends cat.
  EndingSignalCleanup cleanup(true);
  DescriptorSink out(STANDARD_OUTPUT);
  DescriptorSink err(STANDARD_ERROR);
  CliStreams streams{out, err, is_terminal(STANDARD_ERROR), available_cores()};
  return run_cli(std::vector<std::string>(argv + 1, argv + argc), streams);
}

}  // namespace

int main(int argc, char** argv) {
  // Only the first word selects the command line; every other start is the screen program's.
  if (argc >= 2 && is_cli_command(argv[1])) return run_command_line_program(argc, argv);
  // A mistyped command or a file's name would start the screen program unasked.
  if (argc >= 2) {
    if (std::string problem = first_word_problem(argv[1]); !problem.empty()) {
      std::fputs(problem.c_str(), stderr);
      return USAGE_EXIT_CODE;
    }
  }
  CommandLine line = read_command_line(argc, argv);
  switch (line.action) {
    case CommandLine::Action::help:
      return print_to_standard_output(usage_text());
    case CommandLine::Action::version:
      return print_to_standard_output(version_text());
    case CommandLine::Action::refuse:
      std::fprintf(stderr, "korvane: %s\nTry 'korvane --help' for the options.\n", line.error.c_str());
      return USAGE_EXIT_CODE;
    case CommandLine::Action::run:
      break;
  }

  // A printer command that has gone away must show as an error number, not end the program silently.
  signal(SIGPIPE, SIG_IGN);

  TerminalTraits traits = terminal_traits_from_environment();
  FilePrinter printer(line.printer);
  printer.set_raw(line.printer_raw);
  PosixFileServices files(".");
  std::unique_ptr<TerminalConsole> terminal;
  std::unique_ptr<PipeConsole> pipe;
  ConsoleDevice* device = nullptr;
  if (isatty(STDIN_FILENO) && isatty(STDOUT_FILENO)) {
    terminal = std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, traits);
  } else if (isatty(STDOUT_FILENO)) {
    // Keys from a pipe, the screen still on the terminal for whoever watches the batch.
    terminal = std::make_unique<TerminalConsole>(STDIN_FILENO, STDOUT_FILENO, traits, true);
  } else {
    pipe = std::make_unique<PipeConsole>(STDIN_FILENO, traits.utf8);
  }
  if (terminal) {
    if (int error = terminal->start(); error != 0) {
      std::fprintf(stderr, "korvane: cannot use the terminal: %s\n", std::strerror(error));
      return 1;
    }
    device = terminal.get();
  } else {
    device = pipe.get();
  }

  auto program = std::make_unique<Program>(*device, files, printer, line.words);

  ProgramEnd end = run_to_end(*program);
  if (terminal) terminal->finish(true);
  // What an automatic run did, once the screen is the shell's again.
  if (program->shell.auto_mode) std::fputs(run_report_text(program->run_report).c_str(), stderr);
  if (!end.report.empty()) std::fprintf(stderr, "%s\n", end.report.c_str());
  if (int error = printer.close(); error != 0) {
    std::fprintf(stderr, "Error %d: %s (closing %s)\n", error, std::strerror(error), printer.description().c_str());
    // What the command said about its failure, kept off the screen until now.
    std::string said = printer.command_errors();
    std::fwrite(said.data(), 1, said.size(), stderr);
    if (!said.empty() && said.back() != '\n') std::fputc('\n', stderr);
    if (end.exit_code == 0) end.exit_code = error_exit_code(error);
  }
  return end.exit_code;
}
