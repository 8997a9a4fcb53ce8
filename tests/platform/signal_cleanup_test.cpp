// A conversion broken off by a signal that ends the program leaves no
// temporary file behind, whether the screen is a terminal or the keys come
// from a pipe. Each case runs in a child process that the test signals.
#include "platform/signal_cleanup.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

#include "platform/posix_files.h"
#include "smf/input_stream.h"
#include "support/pty.h"
#include "support/test_program.h"
#include "terminal/pipe_console.h"
#include "terminal/terminal_console.h"

namespace {

// Writes a few outputs to their end, as a batch conversion does, then starts
// one more and leaves it being written. The finished ones must not take the
// room of the one under way.
void start_output(const std::string& dir) {
  static PosixFileServices files(dir);  // lives until the child ends
  files.use_named_temporaries();
  const uint8_t bytes[] = {'M', 'T', 'h', 'd'};
  for (int n = 1; n <= 6; ++n) {
    FileHandle handle = NO_FILE;
    int stored = 0;
    std::string name = "OUT" + std::to_string(n) + ".MID";
    if (files.create(name, handle) != 0 || files.write(handle, bytes, sizeof bytes, stored) != 0) _exit(92);
    if (n < 6 && files.close(handle) != 0) _exit(93);
  }
}

size_t temporaries_in(const TempDirectory& dir) {
  size_t n = 0;
  for (const std::string& name : dir.names())
    if (name.find(".korvane-tmp-") != std::string::npos) ++n;
  return n;
}

int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// Runs body in a child process.
pid_t run_child(const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    rlimit no_core = {0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    try {
      body();
    } catch (...) {
      _exit(90);
    }
    _exit(0);
  }
  return pid;
}

void tell_ready(int ready_fd) {
  char ready = 'r';
  if (::write(ready_fd, &ready, 1) != 1) _exit(94);
}

bool wait_ready(int ready_fd) {
  pollfd fd = {ready_fd, POLLIN, 0};
  char byte;
  return poll(&fd, 1, 10000) == 1 && ::read(ready_fd, &byte, 1) == 1;
}

}  // namespace

TEST(SignalCleanup, WithPipedKeysEveryEndingSignalRemovesTheTemporaryFile) {
  for (int signal_number : CLEANUP_SIGNALS) {
    SCOPED_TRACE(strsignal(signal_number));
    TempDirectory dir;
    int ready[2], keys[2];
    ASSERT_EQ(pipe(ready), 0);
    ASSERT_EQ(pipe(keys), 0);
    pid_t child = run_child([&] {
      PipeConsole console(keys[0]);
      start_output(dir.path());
      tell_ready(ready[1]);
      for (;;) console.read_key();  // waits for keys that never come
    });
    ASSERT_TRUE(wait_ready(ready[0]));
    EXPECT_EQ(temporaries_in(dir), 1u) << "the output is under way";
    kill(child, signal_number);
    int status = wait_status(child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << "the program still ends by the signal, not "
        << (WIFEXITED(status) ? "with exit code " + std::to_string(WEXITSTATUS(status)) : "by another");
    EXPECT_EQ(temporaries_in(dir), 0u);
    EXPECT_EQ(dir.names().size(), 5u) << "the finished outputs stay";
    for (int fd : {ready[0], ready[1], keys[0], keys[1]}) ::close(fd);
  }
}

TEST(SignalCleanup, OnATerminalEveryEndingSignalAndCtrlCRemoveTheTemporaryFile) {
  // 0 stands for Ctrl+C typed on the terminal.
  for (int signal_number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGBUS, 0}) {
    TempDirectory dir;
    Pty pty;
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = run_on_pty(pty, [&] {
      TextConsole screen;
      TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, {.utf8 = true, .colour = true, .alternate_screen = true});
      terminal.attach(screen);
      if (terminal.start() != 0) _exit(91);
      start_output(dir.path());
      tell_ready(ready[1]);
      for (;;) terminal.read_key();
    });
    ASSERT_TRUE(wait_ready(ready[0]));
    EXPECT_EQ(temporaries_in(dir), 1u);
    if (signal_number == 0) {
      pty.type("\x03");
    } else {
      kill(child, signal_number);
    }
    // The child writes to the terminal as it goes: keep reading so that it never blocks.
    int status = 0;
    for (;;) {
      pid_t done = waitpid(child, &status, WNOHANG);
      if (done == child) break;
      pollfd fd = {pty.master, POLLIN, 0};
      char buffer[4096];
      if (poll(&fd, 1, 20) > 0 && ::read(pty.master, buffer, sizeof buffer) < 0) break;
    }
    int expected = signal_number == 0 ? SIGINT : signal_number;
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == expected) << strsignal(expected);
    EXPECT_EQ(temporaries_in(dir), 0u) << strsignal(expected);
    EXPECT_EQ(dir.names().size(), 5u);
    for (int fd : {ready[0], ready[1]}) ::close(fd);
  }
}
