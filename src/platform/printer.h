// The printer: a text sink that takes the listing's bytes unchanged. It is
// opened by the first printed listing and stays open for the run.
#pragma once

#include <string_view>

class PrinterDevice {
 public:
  virtual ~PrinterDevice() = default;
  virtual bool is_open() const = 0;
  // Each returns 0 or an error number.
  virtual int open() = 0;
  virtual int write(std::string_view bytes) = 0;
  virtual int flush() = 0;
  virtual int close() = 0;
};
