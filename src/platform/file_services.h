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

// What stands at a name before a file is created there. Only a missing name
// or a regular file other than a source may become an output.
enum class PathKind : uint8_t { Missing, RegularFile, SourceFile, Folder, SymbolicLink, Fifo, Device, Socket };

// What the kind is, for messages: "a FIFO", "the source file itself".
inline const char* path_kind_text(PathKind kind) {
  switch (kind) {
    case PathKind::Missing:
      return "missing";
    case PathKind::RegularFile:
      return "a regular file";
    case PathKind::SourceFile:
      return "the source file itself";
    case PathKind::Folder:
      return "a folder";
    case PathKind::SymbolicLink:
      return "a symbolic link";
    case PathKind::Fifo:
      return "a FIFO";
    case PathKind::Device:
      return "a device";
    case PathKind::Socket:
      return "a socket";
  }
  return "";
}

inline bool may_become_output(PathKind kind) { return kind == PathKind::Missing || kind == PathKind::RegularFile; }

class FileServices {
 public:
  virtual ~FileServices() = default;

  virtual int open_read(std::string_view name, FileHandle& handle) = 0;
  // Creates or replaces the file; the old file stays in place until close.
  // Only a regular file that no open handle reads is replaced (EPERM otherwise).
  virtual int create(std::string_view name, FileHandle& handle) = 0;
  // What create would find at name, without following a link.
  virtual PathKind kind_of(std::string_view name) {
    (void)name;
    return PathKind::Missing;
  }
  virtual int seek(FileHandle handle, int32_t position) = 0;
  virtual int tell(FileHandle handle, int32_t& position) = 0;
  virtual int size(FileHandle handle, int32_t& size) = 0;
  virtual int read(FileHandle handle, uint8_t* buffer, int count, int& got) = 0;
  virtual int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) = 0;
  // Copies count bytes from from's position to to's, both moving on: inside
  // the kernel where it can, else through a buffer. copied is less than count
  // only where from ends first.
  virtual int copy(FileHandle from, FileHandle to, int count, int& copied) = 0;
  virtual int close(FileHandle handle) = 0;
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
