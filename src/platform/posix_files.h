// File services over a directory of a Linux file system, with the PC's view
// of names: matched regardless of letter case and shown in upper case 8.3,
// long names under short "~N" aliases.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/descriptor_files.h"

class PosixFileServices : public DescriptorFileServices {
 public:
  explicit PosixFileServices(std::string directory);

  int open_read(std::string_view name, FileHandle& handle) override;
  int create(std::string_view name, FileHandle& handle) override;
  PathKind kind_of(std::string_view name) override;
  int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) override;
  int find_next(DirectorySearch& search, Text& name) override;
  int real_name(std::string_view name, std::string& real) override;

  const std::string& directory() const { return directory_; }

  // The PC name under which a real file name is shown, and the real name that a
  // PC name opens ("" when there is none).
  std::string pc_name_of(const std::string& real_name);
  std::string real_name_of(std::string_view pc_name);

 private:
  struct Entry {
    std::string real_name;
    std::string pc_name;
  };
  // Listings under way; one never finished is dropped once newer ones need its place.
  static constexpr int SEARCH_SLOTS = 8;
  struct Search {
    int id = -1;
    size_t next = 0;
    std::vector<std::string> names;
  };

  int scan_directory();
  const Entry* lookup(std::string_view name) const;
  std::string path_of(const std::string& real_name) const;

  std::string directory_;
  std::vector<Entry> entries_;  // the directory as last scanned, in order of the real names
  Search searches_[SEARCH_SLOTS];
  int next_search_id_ = 0;
};
