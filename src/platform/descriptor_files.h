// What the file services share once a name has become a path: files open on
// descriptors, created files written to a temporary file beside their place
// and put there at close only, and unnamed scratch files. The services differ
// in how a name becomes a path.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/file_services.h"

// Temporary files start with this, so that a folder's listing can pass them over.
constexpr const char* TEMPORARY_PREFIX = ".korvane-tmp-";

// The folder part of a path: "." for a bare name.
std::string folder_of_path(const std::string& path);

class DescriptorFileServices : public FileServices {
 public:
  ~DescriptorFileServices() override;
  DescriptorFileServices(const DescriptorFileServices&) = delete;
  DescriptorFileServices& operator=(const DescriptorFileServices&) = delete;

  int open_scratch(FileHandle& handle) override;
  int seek(FileHandle handle, int32_t position) override;
  int tell(FileHandle handle, int32_t& position) override;
  int size(FileHandle handle, int32_t& size) override;
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override;
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override;
  int close(FileHandle handle) override;
  int map_for_reading(FileHandle handle, int32_t start, int32_t length, MappedBytes& mapped) override;
  void unmap(MappedBytes& mapped) override;
  void abandon_created_files() override;

 protected:
  // Scratch files come into being in scratch_folder.
  explicit DescriptorFileServices(std::string scratch_folder);

  // The handle of a file open for reading on fd.
  FileHandle keep_open(int fd);
  // A file that takes the place of final_path at close, once complete. An
  // existing file there keeps its permissions; without replacing allowed it is
  // an error (EEXIST), at once and again at close for one that appears meanwhile.
  int create_at(const std::string& final_path, FileHandle& handle);

  void set_scratch_folder_path(std::string folder) { scratch_folder_ = std::move(folder); }
  bool replacing_allowed_ = true;

 private:
  struct OpenFile {
    int fd = -1;
    std::string final_path;      // where a created file goes at close
    std::string temporary_path;  // where it is written until then
    off_t position = 0;          // the descriptor's offset, kept so that a seek that does not move costs no call
  };

  OpenFile* file(FileHandle handle);
  FileHandle keep(OpenFile open_file);
  int put_in_place(const OpenFile& f) const;

  std::string scratch_folder_;
  mode_t creation_mode_;
  std::vector<OpenFile> files_;
};
