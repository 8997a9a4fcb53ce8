// The printer: a text sink that takes the listing's bytes. It is opened by the
// first printed listing and stays open for the run.
#pragma once

#include <string_view>

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual bool is_open() const = 0;
  // Each returns 0 or an error number. write sends the bytes unchanged.
  virtual int open() = 0;
  virtual int write(std::string_view bytes) = 0;
  virtual int flush() = 0;
  virtual int close() = 0;

  // A text of the listing, which may hold any byte taken from a file: written
  // as UTF-8 with every character as the screen shows it, so that no control
  // code reaches a terminal or a spooler; unchanged on a raw printer.
  int write_text(std::string_view text);
  void set_raw(bool raw) { raw_ = raw; }
  bool raw() const { return raw_; }

 private:
  bool raw_ = false;
};
