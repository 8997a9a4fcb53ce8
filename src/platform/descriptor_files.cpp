#include "platform/descriptor_files.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/signal_cleanup.h"
#include "platform/write_all.h"

namespace {

// A stream read into a file stops here: the reader takes nothing so large.
constexpr off_t STREAM_COPY_LIMIT = off_t{1} << 31;
constexpr size_t COPY_BUFFER_SIZE = 1 << 16;
// Writes smaller than a copy's piece are held until this many bytes are.
constexpr size_t HELD_WRITES_SIZE = 1 << 18;

// Puts from in place as to unless to exists: atomically where the file system
// can, else by a second link, which fails just as well when to exists.
int rename_without_replacing(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  if (::link(from, to) != 0) return errno;
  ::unlink(from);
  return 0;
}

// Gives an unnamed file the name to; fails with EEXIST when to exists.
int link_unnamed(int fd, const std::string& to) {
  std::string self = "/proc/self/fd/" + std::to_string(fd);
  if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, to.c_str(), AT_SYMLINK_FOLLOW) == 0) return 0;
  int error = errno;
  // Without /proc, only a process allowed to search any folder may link by the descriptor itself.
  if (error == ENOENT && ::linkat(fd, "", AT_FDCWD, to.c_str(), AT_EMPTY_PATH) == 0) return 0;
  return error;
}

// A named temporary file in folder, unlinked at once: a scratch file where the
// file system has no unnamed ones. The ending signals wait meanwhile, so that
// no name is ever left behind.
int open_unlinked_temporary(const std::string& folder) {
  std::string temporary = folder + "/" + TEMPORARY_PREFIX + "XXXXXX";
  EndingSignalsHeld held;
  int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return -1;
  ::unlink(temporary.c_str());
  return fd;
}

// The umask can only be read by setting it: that is done once, before any
// thread could create a file under the one set meanwhile.
mode_t process_umask() {
  static const mode_t mask = [] {
    mode_t m = ::umask(0);
    ::umask(m);
    return m;
  }();
  return mask;
}

}  // namespace

std::string folder_of_path(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

PathKind path_kind(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return PathKind::Missing;
  if (S_ISREG(st.st_mode)) return PathKind::RegularFile;
  if (S_ISDIR(st.st_mode)) return PathKind::Folder;
  if (S_ISLNK(st.st_mode)) return PathKind::SymbolicLink;
  if (S_ISFIFO(st.st_mode)) return PathKind::Fifo;
  if (S_ISSOCK(st.st_mode)) return PathKind::Socket;
  return PathKind::Device;
}

std::string temporary_folder() {
  const char* folder = std::getenv("TMPDIR");
  return folder != nullptr && folder[0] == '/' ? folder : "/tmp";
}

DescriptorFileServices::DescriptorFileServices(std::string scratch_folder)
    : scratch_folder_(std::move(scratch_folder)), umask_(process_umask()) {
  // Unnamed files are linked into place through /proc.
  if (::access("/proc/self/fd", F_OK) != 0) unnamed_outputs_ = false;
}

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

FileHandle DescriptorFileServices::keep_open(int fd) {
  OpenFile f;
  f.fd = fd;
  struct stat st {};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    f.source = true;
    f.device = st.st_dev;
    f.inode = st.st_ino;
    f.permissions = st.st_mode & 0777;
  }
  return keep(std::move(f));
}

PathKind DescriptorFileServices::kind_at(const std::string& path) const {
  PathKind kind = path_kind(path);
  if (kind != PathKind::RegularFile) return kind;
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return kind;
  for (const OpenFile& f : files_)
    if (f.fd >= 0 && f.source && f.device == st.st_dev && f.inode == st.st_ino) return PathKind::SourceFile;
  return kind;
}

mode_t DescriptorFileServices::new_file_mode() const {
  mode_t mode = 0666;
  for (const OpenFile& f : files_)
    if (f.fd >= 0 && f.source) mode = f.permissions;
  return mode & ~umask_;
}

int DescriptorFileServices::open_unnamed(const std::string& folder, int access) const {
  return ::open(folder.c_str(), O_TMPFILE | access | O_CLOEXEC, 0600);
}

int DescriptorFileServices::create_at(const std::string& final_path, FileHandle& handle) {
  handle = NO_FILE;
  PathKind kind = kind_at(final_path);
  if (kind == PathKind::Folder) return EISDIR;
  if (!may_become_output(kind)) return EPERM;
  struct stat old_file {};
  bool replaces = kind == PathKind::RegularFile && ::lstat(final_path.c_str(), &old_file) == 0;
  if (replaces && !replacing_allowed_) return EEXIST;

  OpenFile f;
  f.final_path = final_path;
  f.created = true;
  const std::string folder = folder_of_path(final_path);
  if (unnamed_outputs_) f.fd = open_unnamed(folder, O_WRONLY);
  if (f.fd < 0) {
    // A file system without unnamed files: a hidden name, removed by the
    // ending signals, which wait while it comes into being and is remembered.
    f.temporary_path = folder + "/" + TEMPORARY_PREFIX + "XXXXXX";
    EndingSignalsHeld held;
    f.fd = ::mkostemp(f.temporary_path.data(), O_CLOEXEC);
    if (f.fd < 0) return errno;
    f.named = true;
    f.temporary_slot = remember_temporary(f.temporary_path);
  }
  mode_t mode = new_file_mode();
  if (replaces) {
    mode = old_file.st_mode & 07777;
    // Only root may give a file away; the group goes where the user belongs
    // to it. A file that stays ours keeps no setuid or setgid bit of another's.
    if (::fchown(f.fd, old_file.st_uid, old_file.st_gid) != 0) {
      if (::fchown(f.fd, static_cast<uid_t>(-1), old_file.st_gid) != 0 || old_file.st_uid != ::geteuid())
        mode &= ~static_cast<mode_t>(S_ISUID | S_ISGID);
    }
  }
  if (::fchmod(f.fd, mode) != 0) {
    int error = errno;
    ::close(f.fd);
    if (f.named) {
      ::unlink(f.temporary_path.c_str());
      forget_temporary(f.temporary_slot);
    }
    return error;
  }
  handle = keep(std::move(f));
  return 0;
}

int DescriptorFileServices::create_for_standard_output(FileHandle& handle) {
  handle = NO_FILE;
  const std::string folder = temporary_folder();
  int fd = open_unnamed(folder, O_RDWR);
  if (fd < 0) fd = open_unlinked_temporary(folder);
  if (fd < 0) return errno;
  OpenFile f;
  f.fd = fd;
  f.created = true;
  f.to_standard_output = true;
  handle = keep(std::move(f));
  return 0;
}

int DescriptorFileServices::keep_stream_copy(int fd, FileHandle& handle) {
  handle = NO_FILE;
  const std::string folder = temporary_folder();
  int copy = open_unnamed(folder, O_RDWR);
  if (copy < 0) copy = open_unlinked_temporary(folder);
  if (copy < 0) return errno;
  std::vector<char> buffer(COPY_BUFFER_SIZE);
  off_t total = 0;
  int error = 0;
  while (total < STREAM_COPY_LIMIT) {
    ssize_t got = ::read(fd, buffer.data(), buffer.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) break;
    if ((error = write_all(copy, buffer.data(), static_cast<size_t>(got))) != 0) break;
    total += got;
  }
  if (error == 0 && ::lseek(copy, 0, SEEK_SET) != 0) error = errno;
  if (error != 0) {
    ::close(copy);
    return error;
  }
  OpenFile f;
  f.fd = copy;
  handle = keep(std::move(f));
  return 0;
}

// An unnamed file: it vanishes at close, or with the process, whatever ends it.
int DescriptorFileServices::open_scratch(FileHandle& handle) {
  handle = NO_FILE;
  int fd = open_unnamed(scratch_folder_, O_RDWR);
  if (fd < 0) fd = open_unlinked_temporary(scratch_folder_);
  if (fd < 0) return errno;
  OpenFile f;
  f.fd = fd;
  handle = keep(std::move(f));
  return 0;
}
int DescriptorFileServices::write_held(OpenFile& f) {
  size_t done = 0;
  int error = 0;
  while (done < f.held.size()) {
    ssize_t n = ::write(f.fd, f.held.data() + done, f.held.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      break;
    }
    if (n == 0) {
      error = ENOSPC;  // the device took nothing: a full disk
      break;
    }
    done += static_cast<size_t>(n);
  }
  f.held.clear();
  return error;
}

DescriptorFileServices::OpenFile* DescriptorFileServices::written_file(FileHandle handle, int& error) {
  error = 0;
  OpenFile* f = file(handle);
  if (f != nullptr && !f->held.empty()) error = write_held(*f);
  return f;
}

int DescriptorFileServices::seek(FileHandle handle, int32_t position) {
  OpenFile* f = file(handle);
  if (f == nullptr) return EBADF;
  if (position < 0) return EINVAL;
  if (position == f->position) return 0;
  if (!f->held.empty()) {
    if (int error = write_held(*f); error != 0) return error;
  }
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
  int error = 0;
  OpenFile* f = written_file(handle, error);
  if (f == nullptr) return EBADF;
  if (error != 0) return error;
  struct stat st {};
  if (::fstat(f->fd, &st) != 0) return errno;
  if (st.st_size > INT32_MAX) return EFBIG;
  size = static_cast<int32_t>(st.st_size);
  return 0;
}

int DescriptorFileServices::read(FileHandle handle, uint8_t* buffer, int count, int& got) {
  got = 0;
  int error = 0;
  OpenFile* f = written_file(handle, error);
  if (f == nullptr) return EBADF;
  if (error != 0) return error;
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
  const auto bytes = static_cast<size_t>(count);
  if (f->held.size() + bytes > HELD_WRITES_SIZE || bytes >= COPY_BUFFER_SIZE) {
    if (!f->held.empty()) {
      if (int error = write_held(*f); error != 0) return error;
    }
  }
  if (bytes < COPY_BUFFER_SIZE) {
    if (f->held.capacity() < HELD_WRITES_SIZE) f->held.reserve(HELD_WRITES_SIZE);
    f->held.insert(f->held.end(), buffer, buffer + count);
    stored = count;
    f->position += count;
    return 0;
  }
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

namespace {

// What copy_file_range answers where it cannot copy between these two files
// (other file systems, a kernel without it) but read and write can.
bool copy_refused(int error) { return error == EXDEV || error == EINVAL || error == ENOSYS || error == EOPNOTSUPP; }

}  // namespace

int DescriptorFileServices::copy(FileHandle from, FileHandle to, int count, int& copied) {
  copied = 0;
  int held_error = 0;
  OpenFile* source = written_file(from, held_error);
  if (held_error != 0) return held_error;
  OpenFile* target = written_file(to, held_error);
  if (held_error != 0) return held_error;
  if (source == nullptr || target == nullptr) return EBADF;
  // The bytes go from one file's pages to the other's without passing through ours.
  while (copied < count) {
    ssize_t n = ::copy_file_range(source->fd, nullptr, target->fd, nullptr, static_cast<size_t>(count - copied), 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      if (copy_refused(errno)) break;
      return errno;
    }
    if (n == 0) return 0;  // from ended
    copied += static_cast<int>(n);
    source->position += n;
    target->position += n;
  }
  if (copied == count) return 0;
  std::vector<uint8_t> buffer(COPY_BUFFER_SIZE);
  while (copied < count) {
    const int piece = std::min(count - copied, static_cast<int>(buffer.size()));
    int got = 0;
    if (int error = read(from, buffer.data(), piece, got); error != 0) return error;
    if (got == 0) return 0;
    int stored = 0;
    if (int error = write(to, buffer.data(), got, stored); error != 0) return error;
    copied += stored;
  }
  return 0;
}

int DescriptorFileServices::put_in_place(OpenFile& f) const {
  const std::string& to = f.final_path;
  // What came to stand there meanwhile is no more replaced than what stood there before.
  if (!may_become_output(kind_at(to))) return EPERM;
  if (f.named) {
    if (!replacing_allowed_) return rename_without_replacing(f.temporary_path.c_str(), to.c_str());
    return ::rename(f.temporary_path.c_str(), to.c_str()) == 0 ? 0 : errno;
  }
  int error = link_unnamed(f.fd, to);
  if (error != EEXIST || !replacing_allowed_) return error;
  // A file takes another's place by a rename: it has a hidden name for that moment.
  for (int attempt = 0;; ++attempt) {
    f.temporary_path = folder_of_path(to) + "/" + TEMPORARY_PREFIX + std::to_string(::getpid()) + "-" +
                       std::to_string(f.fd) + "-" + std::to_string(attempt);
    EndingSignalsHeld held;
    error = link_unnamed(f.fd, f.temporary_path);
    if (error == 0) f.temporary_slot = remember_temporary(f.temporary_path);
    if (error != EEXIST || attempt >= 100) break;
  }
  if (error == 0 && ::rename(f.temporary_path.c_str(), to.c_str()) != 0) {
    error = errno;
    ::unlink(f.temporary_path.c_str());
  }
  forget_temporary(f.temporary_slot);
  f.temporary_slot = -1;
  return error;
}

namespace {

// The bytes of a finished output that goes to standard output.
int copy_to_standard_output(int fd) {
  std::vector<char> buffer(COPY_BUFFER_SIZE);
  for (off_t at = 0;;) {
    ssize_t got = ::pread(fd, buffer.data(), buffer.size(), at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return errno;
    if (got == 0) return 0;
    if (int error = write_all(STDOUT_FILENO, buffer.data(), static_cast<size_t>(got)); error != 0) return error;
    at += got;
  }
}

}  // namespace

int DescriptorFileServices::close(FileHandle handle) {
  int error = 0;
  OpenFile* f = written_file(handle, error);
  if (f == nullptr) return EBADF;
  // A file whose held bytes could not be written is incomplete: it goes nowhere.
  if (error == 0 && f->to_standard_output) {
    error = copy_to_standard_output(f->fd);
  } else if (error == 0 && f->created) {
    // Only a file that takes another's place must be on the disk before it
    // goes there, so that a crash cannot cost the old one; a new file loses
    // nothing when a crash cuts it short, and a batch of small files need not
    // wait on the disk for each.
    struct stat old_file {};
    if (::lstat(f->final_path.c_str(), &old_file) == 0 && ::fsync(f->fd) != 0) error = errno;
    // An unnamed file is linked into place while it is open.
    if (error == 0 && !f->named) error = put_in_place(*f);
  }
  if (::close(f->fd) != 0 && error == 0) error = errno;
  f->fd = -1;
  if (f->named) {
    if (error == 0) error = put_in_place(*f);
    if (error != 0) ::unlink(f->temporary_path.c_str());
    forget_temporary(f->temporary_slot);
  }
  *f = OpenFile{};
  return error;
}

void DescriptorFileServices::abandon_created_files() {
  for (OpenFile& f : files_) {
    if (!f.created || f.fd < 0) continue;
    ::close(f.fd);
    if (f.named) {
      ::unlink(f.temporary_path.c_str());
      forget_temporary(f.temporary_slot);
    }
    f = OpenFile{};
  }
}
