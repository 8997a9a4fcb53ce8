#include "platform/file_printer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "base/quoting.h"
#include "platform/write_all.h"

extern char** environ;

namespace {

// The most of a command's standard error that a report shows: its end, where the reason usually is.
constexpr off_t COMMAND_ERRORS_SHOWN = 4096;

// Starts sh -c command reading from a new pipe; gives the pipe's write end.
// The command's standard error goes to errors_fd.
int start_command(const std::string& command, int errors_fd, pid_t& pid, int& fd) {
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) return errno;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, ends[0], STDIN_FILENO);
  // The command's chatter (lp's request number) and its complaints would land on the screen.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, errors_fd, STDERR_FILENO);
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

std::string folder_of(const std::string& path) {
  size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

int open_regular_file_to_append(const char* path, int& fd) {
  fd = -1;
  // O_NONBLOCK: a FIFO without a reader fails at once instead of waiting for one.
  int opened = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0666);
  if (opened < 0) return errno;
  struct stat st {};
  int error = 0;
  if (::fstat(opened, &st) != 0) {
    error = errno;
  } else if (!S_ISREG(st.st_mode)) {
    error = EINVAL;  // a FIFO with a reader, or a device
  } else if (int flags = ::fcntl(opened, F_GETFL); flags < 0 || ::fcntl(opened, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    error = errno;
  }
  if (error != 0) {
    ::close(opened);
    return error;
  }
  fd = opened;
  return 0;
}

std::string printer_file_problem(const std::string& target) {
  if (target.empty() || target[0] == '|') return {};
  std::string folder = folder_of(target);
  std::string shown_target = shown_name(target);
  std::string shown_folder = shown_name(folder);
  struct stat st {};
  if (::stat(folder.c_str(), &st) != 0)
    return "cannot print to " + shown_target + ": the folder " + shown_folder + " does not exist";
  if (!S_ISDIR(st.st_mode)) return "cannot print to " + shown_target + ": " + shown_folder + " is not a folder";
  // A file there already is appended to, which needs no right to the folder; a new one needs it.
  bool exists = ::access(target.c_str(), F_OK) == 0;
  if (exists ? ::access(target.c_str(), W_OK) != 0 : ::access(folder.c_str(), W_OK | X_OK) != 0)
    return "cannot print to " + shown_target + ": " + (exists ? shown_target : "the folder " + shown_folder) +
           " is not writable";
  return {};
}

FilePrinter::FilePrinter(std::string target) : target_(std::move(target)) {
  if (!target_.empty() && target_[0] == '|') {
    command_ = true;
    target_.erase(0, 1);
  } else if (target_.empty()) {
    target_ = DEFAULT_PRINTOUT;
    default_target_ = true;
  }
}

FilePrinter::~FilePrinter() {
  close();
  if (errors_fd_ >= 0) ::close(errors_fd_);
}

std::string FilePrinter::description() const {
  // A command is shown as it was typed; a file's name as every name is.
  return command_ ? "the printer command " + target_ : "the printer file " + shown_name(target_);
}

int FilePrinter::open() {
  if (is_open()) return 0;
  if (command_) {
    // A file in memory, as large as the command's complaints, that nothing but us can reach.
    if (errors_fd_ >= 0) ::close(errors_fd_);
    if ((errors_fd_ = memfd_create("korvane-printer-errors", MFD_CLOEXEC)) < 0) return errno;
    if (int error = start_command(target_, errors_fd_, command_pid_, fd_); error != 0) return error;
  } else if (default_target_) {
    if (int error = open_regular_file_to_append(target_.c_str(), fd_); error != 0) return error;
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

std::string FilePrinter::command_errors() const {
  if (errors_fd_ < 0) return {};
  struct stat st {};
  if (::fstat(errors_fd_, &st) != 0 || st.st_size <= 0) return {};
  off_t from = st.st_size > COMMAND_ERRORS_SHOWN ? st.st_size - COMMAND_ERRORS_SHOWN : 0;
  std::string text(static_cast<size_t>(st.st_size - from), '\0');
  ssize_t got = ::pread(errors_fd_, text.data(), text.size(), from);
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}
