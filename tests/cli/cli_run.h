// Runs the command-line program for the tests: in this process through
// run_cli with its output caught, or the real binary in a folder of its own.
#pragma once

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/commands.h"

struct CliRun {
  int exit_code = -1;
  std::string out;
  std::string err;
};

class StringSink : public ByteSink {
 public:
  int write(std::string_view bytes) override {
    text.append(bytes);
    return 0;
  }
  std::string text;
};

inline CliRun run_cli_here(const std::vector<std::string>& words, int cores = 1) {
  StringSink out;
  StringSink err;
  CliStreams streams{out, err, false, cores};
  CliRun run;
  run.exit_code = run_cli(words, streams);
  run.out = out.text;
  run.err = err.text;
  return run;
}

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A shell command line run in folder; its standard output and error are caught.
inline CliRun run_shell(const std::string& folder, const std::string& command) {
  std::string out = folder + "/.run-out";
  std::string err = folder + "/.run-err";
  std::string line = "cd '" + folder + "' && { " + command + " ; } >'" + out + "' 2>'" + err + "'";
  int status = std::system(line.c_str());
  CliRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = file_text(out);
  run.err = file_text(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  return run;
}

inline std::string quoted(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string korvane_binary() { return quoted(KORVANE_BINARY); }

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
