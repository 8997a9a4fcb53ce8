// A fresh program for a test: a scripted console, a memory printer and the
// file services of a temporary directory of its own.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/posix_files.h"
#include "platform/printer.h"
#include "program/program.h"
#include "terminal/scripted_console.h"

class MemoryPrinter : public PrinterDevice {
 public:
  bool is_open() const override { return open_; }
  int open() override {
    open_ = true;
    ++opens;
    return 0;
  }
  int write(std::string_view bytes) override {
    output.append(bytes);
    return 0;
  }
  int flush() override { return 0; }
  int close() override {
    open_ = false;
    return 0;
  }
  std::string output;
  int opens = 0;

 private:
  bool open_ = false;
};

class TempDirectory {
 public:
  TempDirectory();
  ~TempDirectory();
  const std::string& path() const { return path_; }
  void write_file(const std::string& name, const std::string& bytes) const;
  void write_file(const std::string& name, const std::vector<uint8_t>& bytes) const;
  std::string read_file(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> names() const;

 private:
  std::string path_;
};

struct TestProgram {
  explicit TestProgram(uint16_t video_mode = 3, std::vector<std::string> words = {});
  TempDirectory dir;
  ScriptedConsole keys;
  MemoryPrinter printer;
  PosixFileServices files;
  std::unique_ptr<Program> program;
  Program& p() { return *program; }

  // Screen rows as text: absolute row, columns first..last.
  std::string row(int row, int first = 1, int last = 80) const;
  uint8_t attribute(int column, int row) const;
  // The whole screen, rows joined with line breaks, trailing blanks cut.
  std::string screen() const;
};

// Runs f as p's run and returns the exit code when the program ended inside it, -1 otherwise.
template <typename F>
int run_until_end(Program& p, F&& f) {
  try {
    run_as_program(p, f);
  } catch (const ProgramEnd& end) {
    return end.exit_code;
  }
  return -1;
}
