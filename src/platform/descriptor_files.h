// What the file services share once a name has become a path: files open on
// descriptors, created files written to an unnamed file in the folder of their
// place (a hidden temporary name where the file system has no unnamed files)
// and put there at close only, and unnamed scratch files. The services differ
// in how a name becomes a path.
//
// A replaced file is a new file renamed over the old one, so that a failed
// write never costs the old one: it keeps the old file's permission bits, owner
// and group (those the user may give; without the owner, no setuid or setgid
// bit), but other hard links to the old file keep the old contents. A new file
// takes the permission bits of the file open for reading under the umask, as
// cp gives them; 0666 under the umask when none is open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/file_services.h"

// Temporary files start with this, so that a folder's listing can pass them over.
constexpr const char* TEMPORARY_PREFIX = ".korvane-tmp-";

// The folder part of a path: "." for a bare name.
std::string folder_of_path(const std::string& path);

// What stands at path, without following a link.
PathKind path_kind(const std::string& path);

// The folder for data that has no place of its own (standard input and
// output): $TMPDIR, else /tmp.
std::string temporary_folder();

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
  int copy(FileHandle from, FileHandle to, int count, int& copied) override;
  int close(FileHandle handle) override;
  void abandon_created_files() override;
  // Outputs are written under a hidden temporary name even where the file
  // system offers unnamed files (for the tests of what a signal leaves).
  void use_named_temporaries() { unnamed_outputs_ = false; }

 protected:
  // Scratch files come into being in scratch_folder.
  explicit DescriptorFileServices(std::string scratch_folder);

  // The handle of a file open for reading on fd: a source, whose permissions new files take.
  FileHandle keep_open(int fd);
  // A file that takes the place of final_path at close, once complete.
  // Without replacing allowed an existing file is an error (EEXIST), at once
  // and again at close for one that appears meanwhile; what is not a regular
  // file, or is a file open for reading, is never replaced (EPERM).
  int create_at(const std::string& final_path, FileHandle& handle);
  // A file whose bytes go to standard output at close.
  int create_for_standard_output(FileHandle& handle);
  // A stream (standard input, a FIFO) read to its end into an unnamed file,
  // so that it can be read from any position; fd stays the caller's.
  int keep_stream_copy(int fd, FileHandle& handle);
  // What path_kind says, and a source when the file is one open for reading here.
  PathKind kind_at(const std::string& path) const;

  void set_scratch_folder_path(std::string folder) { scratch_folder_ = std::move(folder); }
  bool replacing_allowed_ = true;

 private:
  struct OpenFile {
    int fd = -1;
    std::string final_path;      // where a created file goes at close
    bool created = false;        // written here, to be put in place at close
    bool named = false;          // under a hidden name until then, not unnamed
    std::string temporary_path;  // that name, or an unnamed file's for the moment it takes another's place
    int temporary_slot = -1;     // its place among the temporaries a signal removes
    bool to_standard_output = false;
    bool source = false;  // opened for reading by name
    dev_t device = 0;     // which file a source is
    ino_t inode = 0;
    mode_t permissions = 0;  // a source's permission bits
    off_t position = 0;      // the offset of the next byte written or read, the bytes held below included
    // Small writes held back and given to the kernel together: it takes a
    // block of 10000 bytes about twice as long per byte as one of 256 KiB,
    // as each such block ends inside a page the next one must look up again.
    std::vector<uint8_t> held;
  };

  OpenFile* file(FileHandle handle);
  // The file of handle with its held bytes written, or null where it has none;
  // error says why the held bytes could not be written.
  OpenFile* written_file(FileHandle handle, int& error);
  static int write_held(OpenFile& f);
  FileHandle keep(OpenFile open_file);
  int put_in_place(OpenFile& f) const;
  int open_unnamed(const std::string& folder, int access) const;
  mode_t new_file_mode() const;

  std::string scratch_folder_;
  mode_t umask_;
  bool unnamed_outputs_ = true;
  std::vector<OpenFile> files_;
};
