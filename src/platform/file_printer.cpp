#include "platform/file_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/write_all.h"

extern char** environ;

namespace {

// Starts sh -c command reading from a new pipe; gives the pipe's write end.
int start_command(const std::string& command, pid_t& pid, int& fd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // The command's chatter (lp's request number) would land on the screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // Our own SIGPIPE is ignored so that a failed write is an error number; the command's is not.
  sigset_t defaults, none;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGPIPE);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attributes, &defaults);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  std::string shell_command = command;
  char shell[] = "sh";
  char dash_c[] = "-c";
  char* argv[] = {shell, dash_c, shell_command.data(), nullptr};
  int error = posix_spawn(&pid, "/bin/sh", &actions, &attributes, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  ::close(ends[0]);
  if (error != 0) {
    ::close(ends[1]);
    pid = -1;
    return error;
  }
  fd = ends[1];
  return 0;
}

}  // namespace

FilePrinter::FilePrinter(std::string target) : target_(std::move(target)) {
  if (!target_.empty() && target_[0] == '|') {
    command_ = true;
    target_.erase(0, 1);
  } else if (target_.empty()) {
    target_ = DEFAULT_PRINTOUT;
  }
}

FilePrinter::~FilePrinter() { close(); }

std::string FilePrinter::description() const {
  return (command_ ? "the printer command " : "the printer file ") + target_;
}

int FilePrinter::open() {
  if (is_open()) return 0;
  if (command_) {
    if (int error = start_command(target_, command_pid_, fd_); error != 0) return error;
  } else {
    fd_ = ::open(target_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd_ < 0) return errno;
  }
  if (!buffer_) buffer_ = std::make_unique<char[]>(BUFFER_SIZE);
  used_ = 0;
  return 0;
}

int FilePrinter::write(std::string_view bytes) {
  if (!is_open()) return EBADF;
  if (bytes.size() > BUFFER_SIZE - used_) {
    if (int error = flush(); error != 0) return error;
    if (bytes.size() >= BUFFER_SIZE) return write_all(fd_, bytes.data(), bytes.size());
  }
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return 0;
}

int FilePrinter::flush() {
  if (!is_open()) return 0;
  size_t length = used_;
  used_ = 0;
  return write_all(fd_, buffer_.get(), length);
}

int FilePrinter::close() {
  if (!is_open()) return 0;
  int error = flush();
  if (::close(fd_) != 0 && error == 0) error = errno;
  fd_ = -1;
  if (command_) {
    int status = 0;
    pid_t waited;
    while ((waited = waitpid(command_pid_, &status, 0)) < 0 && errno == EINTR) {
    }
    if (waited < 0) {
      if (error == 0) error = errno;
    } else if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0) && error == 0) {
      error = EIO;  // the command failed: the listing may not have been printed
    }
    command_pid_ = -1;
  }
  return error;
}
