#include "platform/path_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/signal_cleanup.h"

namespace {

constexpr const char* TEMPORARY_PREFIX = ".korvane-tmp-";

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

std::string name_of_path(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PathFileServices::PathFileServices() : creation_mode_(file_creation_mode()) {}

PathFileServices::~PathFileServices() {
  abandon_created_files();
  for (OpenFile& f : files_)
    if (f.fd >= 0) ::close(f.fd);
}

void PathFileServices::map_name(std::string name, std::string path) {
  mapped_.push_back({std::move(name), std::move(path)});
}

std::string PathFileServices::path_of(std::string_view name) const {
  for (const MappedName& m : mapped_)
    if (m.name == name) return m.path;
  return std::string(name);
}

PathFileServices::OpenFile* PathFileServices::file(FileHandle handle) {
  if (handle < 0 || static_cast<size_t>(handle) >= files_.size() || files_[handle].fd < 0) return nullptr;
  return &files_[handle];
}

FileHandle PathFileServices::keep(OpenFile open_file) {
  for (size_t i = 0; i < files_.size(); ++i) {
    if (files_[i].fd >= 0) continue;
    files_[i] = std::move(open_file);
    return static_cast<FileHandle>(i);
  }
  files_.push_back(std::move(open_file));
  return static_cast<FileHandle>(files_.size() - 1);
}

int PathFileServices::open_read(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  if (name.empty() || name.find('\0') != std::string_view::npos) return ENOENT;
  int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // A folder opens, but holds no bytes to read.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return error;
  }
  handle = keep({fd, {}, {}});
  return 0;
}

int PathFileServices::create(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  if (name.empty() || name.find('\0') != std::string_view::npos) return EINVAL;
  std::string final_path = path_of(name);
  // A replacement keeps the permissions of the file it replaces.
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
    fd = ::mkstemp(temporary.data());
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
  handle = keep({fd, final_path, temporary});
  return 0;
}

// An unnamed file: it vanishes at close, or with the process, whatever ends it.
int PathFileServices::open_scratch(FileHandle& handle) {
  handle = NO_FILE;
  int fd = ::open(scratch_folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0) {
    // A file system without unnamed files: a named one, unlinked at once.
    std::string temporary = scratch_folder_ + "/" + TEMPORARY_PREFIX + "XXXXXX";
    EndingSignalsHeld held;
    fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    ::unlink(temporary.c_str());
  }
  handle = keep({fd, {}, {}});
  return 0;
}

int PathFileServices::seek(FileHandle handle, int32_t position) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  if (position < 0) return EINVAL;
  return ::lseek(f->fd, position, SEEK_SET) < 0 ? errno : 0;
}

int PathFileServices::tell(FileHandle handle, int32_t& position) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  off_t at = ::lseek(f->fd, 0, SEEK_CUR);
  if (at < 0) return errno;
  if (at > INT32_MAX) return EFBIG;
  position = static_cast<int32_t>(at);
  return 0;
}

int PathFileServices::size(FileHandle handle, int32_t& size) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return errno;
  if (st.st_size > INT32_MAX) return EFBIG;
  size = static_cast<int32_t>(st.st_size);
  return 0;
}

int PathFileServices::read(FileHandle handle, uint8_t* buffer, int count, int& got) {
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
  }
  return 0;
}

int PathFileServices::write(FileHandle handle, const uint8_t* buffer, int count, int& stored) {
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
  }
  return 0;
}

int PathFileServices::put_in_place(const OpenFile& f) {
  const char* from = f.temporary_path.c_str();
  const char* to = f.final_path.c_str();
  if (!replacing_allowed_) return rename_without_replacing(from, to);
  return ::rename(from, to) == 0 ? 0 : errno;
}

int PathFileServices::close(FileHandle handle) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  int error = 0;
  // Only a file that takes another's place must be on the disk before the rename, so that a crash cannot cost
  // the old one; a new file is not forced out one by one, which would make a batch of small files wait on the disk.
  struct stat old_file {};
  bool replaces = replacing_allowed_ && ::stat(f->final_path.c_str(), &old_file) == 0;
  if (!f->temporary_path.empty() && replaces && ::fsync(f->fd) != 0) error = errno;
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

void PathFileServices::abandon_created_files() {
  for (OpenFile& f : files_) {
    if (f.temporary_path.empty()) continue;
    if (f.fd >= 0) ::close(f.fd);
    f.fd = -1;
    ::unlink(f.temporary_path.c_str());
    forget_temporary(f.temporary_path);
    f.temporary_path.clear();
  }
}

// Only the question whether one name exists is asked of a path: a pattern finds nothing.
int PathFileServices::find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) {
  (void)attributes;
  search = DirectorySearch{};
  if (pattern.empty() || pattern.find_first_of("?*") != std::string_view::npos) return NO_MORE_FILES;
  struct stat st {};
  if (::stat(path_of(pattern).c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? NO_MORE_FILES : errno;
  if (!S_ISREG(st.st_mode)) return NO_MORE_FILES;
  name.clear();
  name.add(pattern);
  return 0;
}

int PathFileServices::find_next(DirectorySearch& search, Text& name) {
  (void)search;
  (void)name;
  return NO_MORE_FILES;
}

int PathFileServices::real_name(std::string_view name, std::string& real) {
  real.clear();
  struct stat st {};
  if (::stat(path_of(name).c_str(), &st) != 0) return errno;
  real = name_of_path(std::string(name));
  return 0;
}

FileIdentity file_identity(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

std::string resolved_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(folder_of_path(path).c_str(), resolved) == nullptr) return path;
  std::string folder = resolved;
  return (folder == "/" ? "" : folder) + "/" + name_of_path(path);
}
