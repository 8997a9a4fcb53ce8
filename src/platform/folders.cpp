/*
 * Builds a folder path one prefix at a time with mkdir, and asks is_folder whether a name that
 * already exists can be passed.
 */
#include "platform/folders.h"

#include <sys/stat.h>

#include <cerrno>

bool is_folder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

int make_folders(const std::string& path) {
  if (path.empty()) return ENOENT;
  // Each folder from the top down; one that exists already is passed.
  for (size_t end = path.find('/', 1);; end = path.find('/', end + 1)) {
    std::string folder = path.substr(0, end);
    // For "a//b" the prefixes are "a", "a/" and "a//b"; the second is skipped.
    if (!folder.empty() && folder.back() != '/' && ::mkdir(folder.c_str(), 0777) != 0) {
      int error = errno;
      if (error != EEXIST) return error;
      if (!is_folder(folder)) return ENOTDIR;
    }
    if (end == std::string::npos) return 0;
  }
}
