// File services that fail on purpose: a full disk, an unwritable folder, a
// file that vanishes, an unreadable device. They wrap the real services of a
// test's directory and pass everything else through.
#pragma once

#include <cerrno>
#include <string>

#include "platform/posix_files.h"

// Passes every call to the real services; a test overrides what it watches or breaks.
class ForwardingFileServices : public FileServices {
 public:
  explicit ForwardingFileServices(FileServices& real) : real_(real) {}

  int open_read(std::string_view name, FileHandle& handle) override { return real_.open_read(name, handle); }
  int create(std::string_view name, FileHandle& handle) override { return real_.create(name, handle); }
  PathKind kind_of(std::string_view name) override { return real_.kind_of(name); }
  int seek(FileHandle handle, int32_t position) override { return real_.seek(handle, position); }
  int tell(FileHandle handle, int32_t& position) override { return real_.tell(handle, position); }
  int size(FileHandle handle, int32_t& size) override { return real_.size(handle, size); }
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override {
    return real_.read(handle, buffer, count, got);
  }
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override {
    return real_.write(handle, buffer, count, stored);
  }
  int copy(FileHandle from, FileHandle to, int count, int& copied) override {
    return real_.copy(from, to, count, copied);
  }
  int close(FileHandle handle) override { return real_.close(handle); }
  void abandon_created_files() override { real_.abandon_created_files(); }
  int open_scratch(FileHandle& handle) override { return real_.open_scratch(handle); }
  int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) override {
    return real_.find_first(pattern, attributes, search, name);
  }
  int find_next(DirectorySearch& search, Text& name) override { return real_.find_next(search, name); }
  int real_name(std::string_view name, std::string& real) override { return real_.real_name(name, real); }

 protected:
  FileServices& real_;
};

class FaultyFileServices : public ForwardingFileServices {
 public:
  explicit FaultyFileServices(FileServices& real) : ForwardingFileServices(real) {}

  // After this many bytes have been stored in created files, every write stores
  // only part of what it is given and reports a full disk.
  int disk_space = -1;
  // Creating any file fails with this error (0: no failure).
  int create_error = 0;
  // Opening a file for reading fails with this error (0: no failure).
  int open_error = 0;
  // Reading fails with this error once this many reads have been made (-1: never).
  int reads_before_error = -1;
  int read_error = EIO;

  int open_read(std::string_view name, FileHandle& handle) override {
    if (open_error != 0) return open_error;
    return real_.open_read(name, handle);
  }
  int create(std::string_view name, FileHandle& handle) override {
    if (create_error != 0) return create_error;
    return real_.create(name, handle);
  }
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override {
    if (reads_before_error == 0) {
      got = 0;
      return read_error;
    }
    if (reads_before_error > 0) --reads_before_error;
    return real_.read(handle, buffer, count, got);
  }
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override {
    return fill_disk(count, [&](int n) { return real_.write(handle, buffer, n, stored); });
  }
  // A copy fills the disk as a write does.
  int copy(FileHandle from, FileHandle to, int count, int& copied) override {
    return fill_disk(count, [&](int n) { return real_.copy(from, to, n, copied); });
  }

 private:
  // Passes count bytes on, or only the space left and then reports a full disk.
  template <typename Pass>
  int fill_disk(int count, Pass&& pass) {
    if (disk_space >= 0 && count > disk_space) {
      int error = pass(disk_space);
      disk_space = 0;
      return error != 0 ? error : ENOSPC;
    }
    if (disk_space >= 0) disk_space -= count;
    return pass(count);
  }
};
