// Writes every byte to a file descriptor, going on after interrupted and
// partial writes. Only write(2) is called, so signal handlers may use it.
#pragma once

#include <unistd.h>

#include <cerrno>
#include <cstddef>

// Returns 0 or the error number.
inline int write_all(int fd, const char* bytes, size_t length) {
  while (length > 0) {
    ssize_t written = ::write(fd, bytes, length);
    if (written < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes += written;
    length -= static_cast<size_t>(written);
  }
  return 0;
}
