// The platform's file services: byte files and directory search in the current
// directory, with the PC's names (8.3, any letter case). Each operation returns
// 0 or an error number; the callers throw an error as an IoFailure (base/io_failure.h).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"

using FileHandle = int;
constexpr FileHandle NO_FILE = -1;

// Error number of a directory search that found nothing more, as on the PC.
constexpr int NO_MORE_FILES = 18;

struct DirectorySearch {
  int next = 0;  // index of the next candidate in the service's snapshot
  int id = -1;   // which snapshot
};

// Bytes of an open file mapped into memory for reading (FileServices::map_for_reading).
struct MappedBytes {
  const uint8_t* data = nullptr;  // the first byte asked for
  void* region = nullptr;         // the whole mapping, which starts on a page boundary
  size_t region_length = 0;
};

class FileServices {
 public:
  virtual ~FileServices() = default;

  virtual int open_read(std::string_view name, FileHandle& handle) = 0;
  // Creates or replaces the file; the old file stays in place until close.
  virtual int create(std::string_view name, FileHandle& handle) = 0;
  virtual int seek(FileHandle handle, int32_t position) = 0;
  virtual int tell(FileHandle handle, int32_t& position) = 0;
  virtual int size(FileHandle handle, int32_t& size) = 0;
  virtual int read(FileHandle handle, uint8_t* buffer, int count, int& got) = 0;
  virtual int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) = 0;
  virtual int close(FileHandle handle) = 0;
  // Maps length bytes of the open file from start into memory, so that they
  // are read without being copied. Services or files that cannot map (and a
  // file shorter than asked) return an error: the caller reads the bytes instead.
  virtual int map_for_reading(FileHandle, int32_t, int32_t, MappedBytes&) { return ENODEV; }
  // Gives back what map_for_reading mapped; nothing mapped is nothing to do.
  virtual void unmap(MappedBytes&) {}
  // Drops every file being created without putting it in place (a fatal end).
  virtual void abandon_created_files() = 0;
  // Opens an unnamed file for a writer's scratch data in the folder the
  // outputs go to: seek, read and write work on it, and it vanishes at close
  // or whenever the program ends, a signal included.
  virtual int open_scratch(FileHandle& handle) = 0;

  // Directory search over the current directory: pattern such as "*.MID" or
  // "SONG.MID", names returned as the PC would show them (upper case 8.3).
  virtual int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) = 0;
  virtual int find_next(DirectorySearch& search, Text& name) = 0;

  // The name as the folder holds it of the file that a PC name opens, which
  // for an alias is the long name behind it; ENOENT when no file has that name.
  virtual int real_name(std::string_view name, std::string& real) = 0;
};
