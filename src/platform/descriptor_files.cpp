#include "platform/descriptor_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/signal_cleanup.h"

namespace {

mode_t file_creation_mode() {
  mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// Puts from in place as to unless to exists: atomically where the file system
// can, else by a second link, which fails just as well when to exists.
int rename_without_replacing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

}  // namespace

std::string folder_of_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

DescriptorFileServices::DescriptorFileServices(std::string scratch_folder)
    : scratch_folder_(std::move(scratch_folder)), creation_mode_(file_creation_mode()) {}

DescriptorFileServices::~DescriptorFileServices() {
  abandon_created_files();
  for (OpenFile& f : files_)
    if (f.fd >= 0) ::close(f.fd);
}

DescriptorFileServices::OpenFile* DescriptorFileServices::file(FileHandle handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size() || files_[handle].fd < 0) return nullptr;
  return &files_[handle];
}

FileHandle DescriptorFileServices::keep(OpenFile open_file) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd >= 0) continue;
    files_[i] = std::move(open_file);
    return static_cast<FileHandle>(i);
  }
  files_.push_back(std::move(open_file));
  return static_cast<FileHandle>(files_.size() - 1);
}

FileHandle DescriptorFileServices::keep_open(int fd) { return keep({fd, {}, {}, 0}); }

int DescriptorFileServices::create_at(const std::string& final_path, FileHandle& handle) {
  handle = NO_FILE;
  mode_t mode = creation_mode_;
  struct stat old_file {};
  if (::stat(final_path.c_str(), &old_file) == 0) {
    if (!replacing_allowed_) return EEXIST;
    if (S_ISDIR(old_file.st_mode)) return EISDIR;
    mode = old_file.st_mode & 0777;
  }
  std::string temporary = folder_of_path(final_path) + "/" + TEMPORARY_PREFIX + "XXXXXX";
  int fd = -1;
  int error = 0;
  {
    // A signal that ends the program removes the temporary file, so it may come only once the file is known.
    EndingSignalsHeld held;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      error = errno;
    } else {
      remember_temporary(temporary);
    }
  }
  if (fd < 0) return error;
  if (::fchmod(fd, mode) != 0) {
    error = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    forget_temporary(temporary);
    return error;
  }
  handle = keep({fd, final_path, temporary, 0});
  return 0;
}

// An unnamed file: it vanishes at close, or with the process, whatever ends it.
int DescriptorFileServices::open_scratch(FileHandle& handle) {
  handle = NO_FILE;
  int fd = ::open(scratch_folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once. The
    // ending signals wait meanwhile, so that no name is ever left behind.
    std::string temporary = scratch_folder_ + "/" + TEMPORARY_PREFIX + "XXXXXX";
    EndingSignalsHeld held;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    ::unlink(temporary.c_str());
  }
  handle = keep_open(fd);
  return 0;
}

int DescriptorFileServices::seek(FileHandle handle, int32_t position) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  if (position < 0) return EINVAL;
  if (position == f->position) return 0;
  if (::lseek(f->fd, position, SEEK_SET) < 0) return errno;
  f->position = position;
  return 0;
}

int DescriptorFileServices::tell(FileHandle handle, int32_t& position) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  if (f->position > INT32_MAX) return EFBIG;
  position = static_cast<int32_t>(f->position);
  return 0;
}

int DescriptorFileServices::size(FileHandle handle, int32_t& size) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return errno;
  if (st.st_size > INT32_MAX) return EFBIG;
  size = static_cast<int32_t>(st.st_size);
  return 0;
}

int DescriptorFileServices::read(FileHandle handle, uint8_t* buffer, int count, int& got) {
  got = 0;
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  while (got < count) {
    ssize_t n = ::read(f->fd, buffer + got, static_cast<size_t>(count - got));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<int>(n);
    f->position += n;
  }
  return 0;
}

int DescriptorFileServices::write(FileHandle handle, const uint8_t* buffer, int count, int& stored) {
  stored = 0;
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  while (stored < count) {
    ssize_t n = ::write(f->fd, buffer + stored, static_cast<size_t>(count - stored));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return ENOSPC;  // the device took nothing: a full disk
    stored += static_cast<int>(n);
    f->position += n;
  }
  return 0;
}

int DescriptorFileServices::map_for_reading(FileHandle handle, int32_t start, int32_t length, MappedBytes& mapped) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  if (start < 0 || length <= 0) return EINVAL;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return errno;
  // Past a file's end a mapping has no bytes to read: a file that shrank is read with read(), which ends with it.
  if (!S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(start) + length) return ENODEV;
  const long page = ::sysconf(_SC_PAGESIZE);
  const off_t offset = start - start % page;
  const size_t region_length = static_cast<size_t>(start - offset) + static_cast<size_t>(length);
  // Every byte is read, and soon: the pages come in with the mapping, not one fault at a time.
  void* region = ::mmap(nullptr, region_length, PROT_READ, MAP_PRIVATE | MAP_POPULATE, f->fd, offset);
  if (region == MAP_FAILED) return errno;
  mapped.region = region;
  mapped.region_length = region_length;
  mapped.data = static_cast<const uint8_t*>(region) + (start - offset);
  return 0;
}

void DescriptorFileServices::unmap(MappedBytes& mapped) {
  if (mapped.region != nullptr) ::munmap(mapped.region, mapped.region_length);
  mapped = MappedBytes{};
}

int DescriptorFileServices::put_in_place(const OpenFile& f) const {
  const char* from = f.temporary_path.c_str();
  const char* to = f.final_path.c_str();
  if (!replacing_allowed_) return rename_without_replacing(from, to);
  return ::rename(from, to) == 0 ? 0 : errno;
}

int DescriptorFileServices::close(FileHandle handle) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  int error = 0;
  // Only a file that takes another's place must be on the disk before the rename, so that a crash cannot cost
  // the old one; a new file loses nothing when a crash cuts it short, and a batch of small files need not wait
  // on the disk for each.
  struct stat old_file {};
  bool replaces = !f->temporary_path.empty() && ::stat(f->final_path.c_str(), &old_file) == 0;
  if (replaces && ::fsync(f->fd) != 0) error = errno;
  if (::close(f->fd) != 0 && error == 0) error = errno;
  f->fd = -1;
  if (!f->temporary_path.empty()) {
    // The new file takes its place only once it is complete.
    if (error == 0) error = put_in_place(*f);
    if (error != 0) ::unlink(f->temporary_path.c_str());
    forget_temporary(f->temporary_path);
    f->temporary_path.clear();
  }
  return error;
}

void DescriptorFileServices::abandon_created_files() {
  for (OpenFile& f : files_) {
    if (f.temporary_path.empty()) continue;
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    ::unlink(f.temporary_path.c_str());
    forget_temporary(f.temporary_path);
    f.temporary_path.clear();
  }
}
