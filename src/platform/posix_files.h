// File services over a directory of a Linux file system, with the PC's view
// of names: matched regardless of letter case and shown in upper case.
#pragma once

#include <string>
#include <vector>

#include "platform/file_services.h"

class PosixFileServices : public FileServices {
 public:
  explicit PosixFileServices(std::string directory);
  ~PosixFileServices() override;

  int open_read(std::string_view name, FileHandle& handle) override;
  int create(std::string_view name, FileHandle& handle) override;
  int seek(FileHandle handle, int32_t position) override;
  int tell(FileHandle handle, int32_t& position) override;
  int size(FileHandle handle, int32_t& size) override;
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override;
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override;
  int close(FileHandle handle) override;
  void abandon_created_files() override;
  int find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) override;
  int find_next(DirectorySearch& search, Text& name) override;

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
  };
  struct Entry {
    std::string real_name;
    std::string pc_name;
  };
  void scan_directory();
  std::string path_of(const std::string& real_name) const;
  OpenFile* file(FileHandle handle);

  std::string directory_;
  std::vector<OpenFile> files_;
  std::vector<Entry> entries_;  // the directory as last scanned
  std::vector<std::vector<std::string>> searches_;
};
