// File services over a directory of a Linux file system, with the PC's view
// of names: matched regardless of letter case and shown in upper case 8.3,
// long names under short "~N" aliases.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/file_services.h"

class PosixFileServices : public FileServices {
 public:
  explicit PosixFileServices(std::string directory);
  ~PosixFileServices() override;
  PosixFileServices(const PosixFileServices&) = delete;
  PosixFileServices& operator=(const PosixFileServices&) = delete;

  int open_read(std::string_view name, FileHandle& handle) override;
  int create(std::string_view name, FileHandle& handle) override;
  int seek(FileHandle handle, int32_t position) override;
  int tell(FileHandle handle, int32_t& position) override;
  int size(FileHandle handle, int32_t& size) override;
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override;
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override;
  int close(FileHandle handle) override;
  void abandon_created_files() override;
  int open_scratch(FileHandle& handle) override;
  int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) override;
  int find_next(DirectorySearch& search, Text& name) override;
  int real_name(std::string_view name, std::string& real) override;

  const std::string& directory() const { return directory_; }

  // The PC name under which a real file name is shown, and the real name that a
  // PC name opens ("" when there is none).
  std::string pc_name_of(const std::string& real_name);
  std::string real_name_of(std::string_view pc_name);

 private:
  struct OpenFile {
    int fd = -1;
    std::string final_path;      // where a created file goes at close
    std::string temporary_path;  // where it is written until then
    off_t position = 0;          // the descriptor's offset, kept so that a seek that does not move costs no call
  };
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
  OpenFile* file(FileHandle handle);

  std::string directory_;
  mode_t creation_mode_;
  std::vector<OpenFile> files_;
  std::vector<Entry> entries_;  // the directory as last scanned, in order of the real names
  Search searches_[SEARCH_SLOTS];
  int next_search_id_ = 0;
};
