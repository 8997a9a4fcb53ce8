// The command-line program: `korvane list|info|convert|check|repair|lyrics|roll [OPTIONS] FILE...`.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Where the program writes: its standard output and error.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  // Returns 0 or an error number.
  virtual int write(std::string_view bytes) = 0;
};

struct CliStreams {
  ByteSink& out;
  ByteSink& err;
  bool err_is_terminal = false;  // the progress line is drawn only then
  int cores = 1;                 // the default number of jobs
  // True once a write to out has failed; run_cli sets it.
  std::function<bool()> out_failed = [] { return false; };
};

constexpr int CLI_EXIT_DONE = 0;
constexpr int CLI_EXIT_FAILED = 1;
constexpr int CLI_EXIT_USAGE = 2;

// words: the command and what follows it. Returns the exit code.
int run_cli(const std::vector<std::string>& words, CliStreams& streams);
