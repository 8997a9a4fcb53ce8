// A pseudo-terminal for tests of the terminal device, and a child process
// that runs on it as a program started from a shell.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <string>

// A pseudo-terminal: the child runs on its slave side, the test reads its master side.
class Pty {
 public:
  explicit Pty(unsigned short columns = 80, unsigned short rows = 25) {
    winsize size{};
    size.ws_col = columns;
    size.ws_row = rows;
    if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) ADD_FAILURE() << "openpty: " << std::strerror(errno);
    tcgetattr(slave, &original);
  }
  ~Pty() {
    ::close(master);
    ::close(slave);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  // Collects what the child writes until done() holds or the time is up.
  bool wait_for(const std::function<bool()>& done, int ms = 5000) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      pollfd fd = {master, POLLIN, 0};
      if (poll(&fd, 1, 20) > 0 && (fd.revents & POLLIN)) {
        char buffer[4096];
        ssize_t got = ::read(master, buffer, sizeof buffer);
        if (got > 0) output.append(buffer, static_cast<size_t>(got));
      }
    }
    return true;
  }
  bool raw() const {
    termios now{};
    tcgetattr(slave, &now);
    return (now.c_lflag & (ICANON | ECHO)) == 0;
  }
  bool restored() const {
    termios now{};
    tcgetattr(slave, &now);
    return now.c_iflag == original.c_iflag && now.c_oflag == original.c_oflag && now.c_lflag == original.c_lflag &&
           now.c_cflag == original.c_cflag && now.c_cc[VMIN] == original.c_cc[VMIN] &&
           now.c_cc[VINTR] == original.c_cc[VINTR];
  }
  void type(const std::string& bytes) const {
    ssize_t ignored = ::write(master, bytes.data(), bytes.size());
    (void)ignored;
  }

  int master = -1, slave = -1;
  termios original{};
  std::string output;
};

// Starts body in a child whose controlling terminal is the pty, as a program started from a shell.
inline pid_t run_on_pty(Pty& pty, const std::function<void()>& body) {
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(pty.slave, TIOCSCTTY, 0);
    dup2(pty.slave, STDIN_FILENO);
    dup2(pty.slave, STDOUT_FILENO);
    ::close(pty.master);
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
