// File services over paths, for the command line: names are paths as given
// (any folder, any letter case), opened as they are. A created file is
// written to a hidden temporary file beside it and put in place at close
// only; without replacement allowed it never takes the place of an existing
// file, even one that appears meanwhile. Directory search answers only
// whether an exact name exists. The name "-" reads standard input and
// creates what goes to standard output.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/descriptor_files.h"

constexpr const char* STANDARD_STREAM_NAME = "-";

class PathFileServices : public DescriptorFileServices {
 public:
  PathFileServices();

  // With replacement allowed, a created file replaces an existing one at close
  // and keeps its permissions; without it, close fails with EEXIST and leaves
  // the existing file as it was.
  void allow_replacing(bool allowed) { replacing_allowed_ = allowed; }
  // A fixed name that the engine opens (such as a settings file) stands for this path.
  void map_name(std::string name, std::string path);
  // The folder where scratch files come into being; "." at the start.
  void set_scratch_folder(std::string folder) { set_scratch_folder_path(std::move(folder)); }

  int open_read(std::string_view name, FileHandle& handle) override;
  int create(std::string_view name, FileHandle& handle) override;
  PathKind kind_of(std::string_view name) override;
  int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) override;
  int find_next(DirectorySearch& search, Text& name) override;
  int real_name(std::string_view name, std::string& real) override;

 private:
  struct MappedName {
    std::string name;
    std::string path;
  };

  std::string path_of(std::string_view name) const;

  std::vector<MappedName> mapped_;
};

// The name after a path's folder part.
std::string name_of_path(const std::string& path);

// Which file a path names, compared by device and inode, not by name; "-" names none.
struct FileIdentity {
  unsigned long long device = 0;
  unsigned long long inode = 0;
  bool exists = false;
  bool operator==(const FileIdentity&) const = default;
};
FileIdentity file_identity(const std::string& path);
// The path with its folder resolved (links, "." and ".."), so that two
// spellings of one place compare equal; the path itself when the folder is missing.
std::string resolved_path(const std::string& path);
