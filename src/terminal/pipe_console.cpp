#include "terminal/pipe_console.h"

#include <unistd.h>

#include <cerrno>

#include "base/io_failure.h"

uint8_t PipeConsole::read_key() {
  while (keys_.empty()) {
    if (ended_) throw KeyboardInputEnded{};
    uint8_t buffer[256];
    ssize_t got = ::read(in_fd_, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) decoder_.feed(buffer[i], keys_);
    } else if (got == 0) {
      // With no byte to follow, a lone Esc at the end is Esc.
      decoder_.finish(keys_);
      ended_ = true;
    } else if (errno != EINTR) {
      throw IoFailure{errno, "reading the keyboard input"};
    }
  }
  return keys_.pop();
}
