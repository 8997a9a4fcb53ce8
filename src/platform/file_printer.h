// The printer on Linux: a text sink that takes the listing's bytes unchanged.
// By default it appends to a plain file in the current directory; a file of
// another name, or a command that reads the listing (the print spooler's `lp`),
// can be named instead. Nothing is created until the first listing is printed.
// The default file is only ever a regular file: whatever else stands under its
// name (a link, a FIFO, a device) is refused, not written through.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <string_view>

#include "platform/printer.h"

constexpr const char* DEFAULT_PRINTOUT = "korvane-printout.txt";

// Opens path to append to it, creating it when it does not exist, but only as a
// regular file: never through a symbolic link, never a FIFO or a device, and
// without waiting for a reader. Returns 0 or an error number.
int open_regular_file_to_append(const char* path, int& fd);

// Why a printer target named on the command line cannot be printed to (its
// folder is missing, or neither it nor its folder can be written), or empty.
// Commands and the default are not checked here.
std::string printer_file_problem(const std::string& target);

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
  // What a printer command wrote to its standard error, which is kept off the
  // screen for the report of a failed command.
  std::string command_errors() const;

 private:
  static constexpr size_t BUFFER_SIZE = 1 << 16;
  std::string target_;
  bool command_ = false;
  bool default_target_ = false;
  int fd_ = -1;
  pid_t command_pid_ = -1;
  int errors_fd_ = -1;  // the command's standard error
  std::unique_ptr<char[]> buffer_;
  size_t used_ = 0;
};
