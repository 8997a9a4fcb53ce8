/*
 * Turns names into paths and decides how each kind of file is opened, leaving the descriptor work
 * to helpers of the base class. Names go through path_of, which puts a mapped path in place of a
 * fixed name, so map_name has to run before that name is used. Opening, creating and asking the
 * kind handle "-" before the mapping; the search and real_name treat it as an ordinary path.
 */
#include "platform/path_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

std::string name_of_path(const std::string& path) {
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

PathFileServices::PathFileServices() : DescriptorFileServices(".") { replacing_allowed_ = false; }

void PathFileServices::map_name(std::string name, std::string path) {
  mapped_.push_back({std::move(name), std::move(path)});
}

// The first mapping added for a name wins; a name without one is its own path.
std::string PathFileServices::path_of(std::string_view name) const {
  for (const MappedName& m : mapped_)
    if (m.name == name) return m.path;
  return std::string(name);
}

int PathFileServices::open_read(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  // A zero byte would end the C string early and open a shorter path than the one asked for.
  if (name.empty() || name.find('\0') != std::string_view::npos) return ENOENT;
  if (name == STANDARD_STREAM_NAME) return keep_stream_copy(STDIN_FILENO, handle);
  int fd = ::open(path_of(name).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno;
  // A folder opens, but holds no bytes to read.
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    // st starts zeroed, so a failed fstat is no folder here and gives errno, saved before close
    // can change it.
    int error = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return error;
  }
  if (S_ISREG(st.st_mode)) {
    handle = keep_open(fd);
    return 0;
  }
  // A FIFO or a device has no size and cannot go back: it is read to its end first.
  int error = keep_stream_copy(fd, handle);
  ::close(fd);
  return error;
}

int PathFileServices::create(std::string_view name, FileHandle& handle) {
  handle = NO_FILE;
  if (name.empty() || name.find('\0') != std::string_view::npos) return EINVAL;
  if (name == STANDARD_STREAM_NAME) return create_for_standard_output(handle);
  return create_at(path_of(name), handle);
}

PathKind PathFileServices::kind_of(std::string_view name) {
  if (name == STANDARD_STREAM_NAME) return PathKind::Missing;
  return kind_at(path_of(name));
}

// Only the question whether one name exists is asked of a path: a pattern finds nothing.
int PathFileServices::find_first(std::string_view pattern, uint8_t attributes, DirectorySearch& search, Text& name) {
  (void)attributes;
  search = DirectorySearch{};
  if (pattern.empty() || pattern.find_first_of("?*") != std::string_view::npos) return NO_MORE_FILES;
  struct stat st {};
  if (::stat(path_of(pattern).c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? NO_MORE_FILES : errno;
  // A folder, FIFO or device counts as not found, though open_read may still read the last two.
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

// Two results without a file compare equal, so check exists before taking equality as the same
// file.
FileIdentity file_identity(const std::string& path) {
  if (path == STANDARD_STREAM_NAME) return {};  // a stream, not the file of that name
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino), true};
}

// Only the folder is resolved: the last part may be missing, and a link there is not followed. For
// the root the folder text becomes empty, giving "/a" and not "//a".
std::string resolved_path(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(folder_of_path(path).c_str(), resolved) == nullptr) return path;
  std::string folder = resolved;
  return (folder == "/" ? "" : folder) + "/" + name_of_path(path);
}
