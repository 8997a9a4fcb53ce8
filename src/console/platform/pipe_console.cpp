/*
 * Decodes bytes from a file descriptor into a queue of keys, reading more only once the queue is
 * empty.
 */
#include "console/platform/pipe_console.h"

#include <unistd.h>

#include <cerrno>

#include "platform/fatal.h"

void end_of_keyboard_input(Program* p) {
  if (p != nullptr) end_program(*p, KEYBOARD_ENDED_EXIT_CODE, KEYBOARD_ENDED_REPORT);
  throw ProgramEnd{KEYBOARD_ENDED_EXIT_CODE, KEYBOARD_ENDED_REPORT};
}

uint8_t PipeConsole::read_key() {
  // A read can leave the queue empty, as when a signal interrupts it (EINTR), so the loop reads
  // again.
  while (keys_.empty()) {
    if (ended_) end_of_keyboard_input(program_);
    uint8_t buffer[256];
    ssize_t got = ::read(in_fd_, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) decoder_.feed(buffer[i], keys_);
    } else if (got == 0) {
      // With no byte to follow, a lone Esc at the end is Esc.
      decoder_.finish(keys_);
      // Only noted here, so that keys queued by finish are still returned before an empty queue
      // ends the program.
      ended_ = true;
    } else if (errno != EINTR) {
      int error = errno;
      if (program_ != nullptr) fatal_error(*program_, error, "reading the keyboard input");
      throw ProgramEnd{1, "korvane: cannot read the keyboard input"};
    }
  }
  return keys_.pop();
}
