// The printer on Linux: a text sink that takes the listing's bytes unchanged.
// By default it appends to a plain file in the current directory; a file of
// another name, or a command that reads the listing (the print spooler's `lp`),
// can be named instead. Nothing is created until the first listing is printed.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer.h"

constexpr const char* DEFAULT_PRINTOUT = "korvane-printout.txt";

class FilePrinter : public PrinterDevice {
 public:
  // target: a file name, or '|' followed by a shell command; empty for DEFAULT_PRINTOUT.
  explicit FilePrinter(std::string target = {});
  ~FilePrinter() override;
  FilePrinter(const FilePrinter&) = delete;
  FilePrinter& operator=(const FilePrinter&) = delete;

  bool is_open() const override { return fd_ >= 0; }
  int open() override;
  int write(std::string_view bytes) override;
  int flush() override;
  int close() override;

  // For reports: "the printer file NAME" or "the printer command COMMAND".
  std::string description() const;
  bool is_command() const { return command_; }
  const std::string& target() const { return target_; }

 private:
  static constexpr size_t BUFFER_SIZE = 1 << 16;
  std::string target_;
  bool command_ = false;
  int fd_ = -1;
  pid_t command_pid_ = -1;
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};
