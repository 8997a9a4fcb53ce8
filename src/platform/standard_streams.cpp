/*
 * Stateless wrappers over POSIX and Linux calls, each usable on its own.
 */
#include "platform/standard_streams.h"

#include <sched.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "platform/write_all.h"

bool is_terminal(int fd) { return ::isatty(fd) == 1; }

int terminal_columns(int fd) {
  winsize size{};
  if (!is_terminal(fd) || ioctl(fd, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

int write_to_fd(int fd, std::string_view bytes) { return write_all(fd, bytes.data(), bytes.size()); }

double monotonic_seconds() {
  timespec t{};
  // The clock's starting point is unspecified, so only the difference between two readings means
  // anything.
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

int available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Affinity may allow fewer cores than are online, so the online count is only the fallback.
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    int count = CPU_COUNT(&set);
    if (count > 0) return count;
  }
  long online = sysconf(_SC_NPROCESSORS_ONLN);
  return online > 0 ? static_cast<int>(online) : 1;
}
