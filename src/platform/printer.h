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
  // Starts writing bytes and may return before they are written: they must
  // stay as they are until wait_behind or any other call of the printer,
  // which each wait for them first. Gives the error number of the write
  // behind before it, or 0. A printer without a writer of its own writes
  // them at once.
  virtual int write_behind(std::string_view bytes) { return write(bytes); }
  // Waits for the bytes of write_behind; gives the error number of their write, or 0.
  virtual int wait_behind() { return 0; }

  // A text of the listing, which may hold any byte taken from a file: written
  // as UTF-8 with every character as the screen shows it, so that no control
  // code reaches a terminal or a spooler; unchanged on a raw printer.
  int write_text(std::string_view text);
  void set_raw(bool raw) { raw_ = raw; }
  bool raw() const { return raw_; }

 private:
  bool raw_ = false;
};
