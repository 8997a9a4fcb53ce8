#include "terminal/terminal_console.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "base/io_failure.h"
#include "platform/signal_cleanup.h"
#include "platform/write_all.h"
#include "terminal/pipe_console.h"

namespace {

// Reset colours and character set, show the cursor, wrap at the edge again.
constexpr std::string_view RESET_MODES = "\x1b[0m\x1b(B\x1b[?25h\x1b[?7h";
constexpr std::string_view ENTER_ALTERNATE = "\x1b[?1049h";
constexpr std::string_view LEAVE_ALTERNATE = "\x1b[?1049l";
constexpr std::string_view CLEAR_SCREEN = "\x1b[H\x1b[2J";
// No wrap: a cell in the last column must not scroll the screen.
constexpr std::string_view NO_WRAP = "\x1b[?7l";

constexpr uint64_t DRAW_INTERVAL_MS = 16;

constexpr int ENDING_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// What a signal handler needs to give the terminal back, prepared before any
// handler is installed. A handler can reach nothing but a process-wide record,
// so this is the program's one; the terminal device alone writes it.
struct SignalRestore {
  int tty_fd = -1;   // whose modes are restored
  int out_fd = -1;   // where the screen goes
  int wake_fd = -1;  // the self-pipe's write end
  termios original{};
  termios raw{};
  char leave[64] = {};
  size_t leave_length = 0;
  char enter[64] = {};
  size_t enter_length = 0;
  volatile sig_atomic_t active = 0;  // the terminal is in our modes
  struct sigaction previous[sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]] = {};
  struct sigaction previous_stop = {};
  struct sigaction previous_winch = {};
};
SignalRestore g_restore;

void copy_bytes(char* to, size_t& length, size_t capacity, std::string_view a, std::string_view b = {}) {
  length = 0;
  for (std::string_view part : {a, b}) {
    for (char c : part)
      if (length < capacity) to[length++] = c;
  }
}

void wake_up(char why) {
  if (g_restore.wake_fd >= 0) {
    ssize_t ignored = ::write(g_restore.wake_fd, &why, 1);
    (void)ignored;  // a full pipe already holds a wake-up
  }
}

// Async-signal-safe.
void leave_terminal() {
  if (!g_restore.active) return;
  g_restore.active = 0;
  write_all(g_restore.out_fd, g_restore.leave, g_restore.leave_length);
  tcsetattr(g_restore.tty_fd, TCSANOW, &g_restore.original);
}

void on_ending_signal(int signal_number) {
  leave_terminal();
  remove_temporaries_on_signal();
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act now.
  raise(signal_number);
}

void on_stop_signal(int);

void install_stop_handler() {
  struct sigaction action = {};
  action.sa_handler = on_stop_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTSTP, &action, nullptr);
}

// Ctrl+Z: the shell gets its terminal back while we are stopped, and we take it
// again, redrawn, when continued.
void on_stop_signal(int) {
  int saved_errno = errno;
  bool was_active = g_restore.active != 0;
  leave_terminal();
  struct sigaction stop = {};
  stop.sa_handler = SIG_DFL;
  sigemptyset(&stop.sa_mask);
  sigaction(SIGTSTP, &stop, nullptr);
  sigset_t unblock;
  sigemptyset(&unblock);
  sigaddset(&unblock, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
  raise(SIGTSTP);  // stopped here until SIGCONT
  install_stop_handler();
  if (was_active) {
    tcsetattr(g_restore.tty_fd, TCSANOW, &g_restore.raw);
    write_all(g_restore.out_fd, g_restore.enter, g_restore.enter_length);
    g_restore.active = 1;
    wake_up('c');
  }
  errno = saved_errno;
}

void on_resize_signal(int) {
  int saved_errno = errno;
  wake_up('w');
  errno = saved_errno;
}

void install_handlers() {
  struct sigaction action = {};
  action.sa_handler = on_ending_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i) {
    sigaction(ENDING_SIGNALS[i], &action, &g_restore.previous[i]);
    // A signal ignored by whoever started us (nohup, a background job) stays ignored.
    if (g_restore.previous[i].sa_handler == SIG_IGN) sigaction(ENDING_SIGNALS[i], &g_restore.previous[i], nullptr);
  }
  sigaction(SIGTSTP, nullptr, &g_restore.previous_stop);
  install_stop_handler();
  struct sigaction resize = {};
  resize.sa_handler = on_resize_signal;
  sigemptyset(&resize.sa_mask);
  resize.sa_flags = SA_RESTART;
  sigaction(SIGWINCH, &resize, &g_restore.previous_winch);
}

void remove_handlers() {
  for (size_t i = 0; i < sizeof ENDING_SIGNALS / sizeof ENDING_SIGNALS[0]; ++i)
    sigaction(ENDING_SIGNALS[i], &g_restore.previous[i], nullptr);
  sigaction(SIGTSTP, &g_restore.previous_stop, nullptr);
  sigaction(SIGWINCH, &g_restore.previous_winch, nullptr);
}

// Holds off the signals that restore or redraw the terminal while our bytes go
// out, so that their bytes never land inside one of our sequences.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH}) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalBlock() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

uint64_t monotonic_us() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000000u + static_cast<uint64_t>(t.tv_nsec) / 1000u;
}

uint64_t monotonic_ms() { return monotonic_us() / 1000u; }

bool starts_with(std::string_view s, std::string_view prefix) { return s.substr(0, prefix.size()) == prefix; }
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool mentions_utf8(std::string_view locale) {
  std::string lower;
  for (char c : locale) lower += (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
  return lower.find("utf-8") != std::string::npos || lower.find("utf8") != std::string::npos;
}

}  // namespace

TerminalTraits terminal_traits(const char* term, const char* colorterm, const char* no_color, const char* lc_all,
                               const char* lc_ctype, const char* lang) {
  TerminalTraits traits;
  std::string_view t = term != nullptr ? term : "";
  // The first locale variable that is set decides, as in setlocale.
  std::string_view locale;
  for (const char* v : {lc_all, lc_ctype, lang}) {
    if (v != nullptr && *v != '\0') {
      locale = v;
      break;
    }
  }
  traits.utf8 = mentions_utf8(locale);
  if (no_color != nullptr && *no_color != '\0') {
    traits.colour = false;
  } else if (colorterm != nullptr && *colorterm != '\0') {
    traits.colour = true;
  } else {
    // Without a terminal database: the names of terminals known to have no colours.
    traits.colour = !(t.empty() || t == "dumb" || t == "unknown" || starts_with(t, "vt") || ends_with(t, "-mono") ||
                      ends_with(t, "-m"));
  }
  traits.alternate_screen = !starts_with(t, "linux");
  return traits;
}

TerminalTraits terminal_traits_from_environment() {
  return terminal_traits(std::getenv("TERM"), std::getenv("COLORTERM"), std::getenv("NO_COLOR"), std::getenv("LC_ALL"),
                         std::getenv("LC_CTYPE"), std::getenv("LANG"));
}

uint64_t coarse_monotonic_ms() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
  return static_cast<uint64_t>(t.tv_sec) * 1000u + static_cast<uint64_t>(t.tv_nsec) / 1000000u;
}

uint64_t pause_deadline_us(uint64_t now_us, uint64_t last_due_us, uint32_t ms) {
  bool follows_on = now_us >= last_due_us && now_us - last_due_us < PAUSE_FOLLOW_ON_US;
  return (follows_on ? last_due_us : now_us) + uint64_t{ms} * 1000u;
}

TerminalConsole::TerminalConsole(int in_fd, int out_fd, TerminalTraits traits, bool piped_keys, CoarseClock clock)
    : in_fd_(in_fd),
      out_fd_(out_fd),
      tty_fd_(piped_keys ? out_fd : in_fd),
      traits_(traits),
      piped_keys_(piped_keys),
      clock_(std::move(clock)),
      presenter_(PresenterStyle{traits.utf8, !traits.colour}),
      decoder_(PIPED_ERASE_CHAR, traits.utf8) {}

TerminalConsole::~TerminalConsole() { finish(false); }

int TerminalConsole::start() {
  if (active_) return 0;
  if (tcgetattr(tty_fd_, &original_) != 0) return errno;
  termios raw = original_;
  raw.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON);
  raw.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // ISIG stays: Ctrl+C, Ctrl+\ and Ctrl+Z act as in every terminal program.
  raw.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  raw.c_cc[VMIN] = 1;
  raw.c_cc[VTIME] = 0;
  if (!piped_keys_) decoder_ = KeyDecoder(original_.c_cc[VERASE], traits_.utf8);

  int pipe_ends[2];
  if (pipe2(pipe_ends, O_NONBLOCK | O_CLOEXEC) != 0) return errno;

  g_restore.tty_fd = tty_fd_;
  g_restore.out_fd = out_fd_;
  g_restore.wake_fd = pipe_ends[1];
  g_restore.original = original_;
  g_restore.raw = raw;
  std::string_view leave_screen = traits_.alternate_screen ? LEAVE_ALTERNATE : CLEAR_SCREEN;
  copy_bytes(g_restore.leave, g_restore.leave_length, sizeof g_restore.leave, RESET_MODES, leave_screen);
  copy_bytes(g_restore.enter, g_restore.enter_length, sizeof g_restore.enter,
             traits_.alternate_screen ? ENTER_ALTERNATE : std::string_view{}, NO_WRAP);
  install_handlers();

  {
    // All or nothing: a step that fails undoes the ones before it.
    SignalBlock block;
    int error = 0;
    // Marked first: a crash signal, which the block does not hold back, that
    // comes in the middle of the change still gives the terminal back.
    g_restore.active = 1;
    if (tcsetattr(tty_fd_, TCSANOW, &raw) != 0) {
      error = errno;
    } else if ((error = write_all(out_fd_, g_restore.enter, g_restore.enter_length)) != 0) {
      tcsetattr(tty_fd_, TCSANOW, &original_);
    }
    if (error != 0) {
      g_restore.active = 0;
      remove_handlers();
      ::close(pipe_ends[0]);
      ::close(pipe_ends[1]);
      g_restore.wake_fd = -1;
      return error;
    }
  }
  wake_read_ = pipe_ends[0];
  active_ = true;
  read_size();
  presenter_.invalidate();
  idle_mark_ms_ = monotonic_ms();
  return 0;
}

void TerminalConsole::finish(bool keep_exit_screen) {
  if (!active_) return;
  active_ = false;
  // Without the alternate screen the exit screen stays only if the terminal could show it.
  bool keep = keep_exit_screen && !broken_ && screen_ != nullptr && (traits_.alternate_screen || !too_small());
  {
    SignalBlock block;
    std::string bytes;
    if (keep && !traits_.alternate_screen) {
      // The final screen is already where it stays: only the cursor moves below the exit screen.
      presenter_.present(*screen_, bytes);
      bytes += RESET_MODES;
      bytes += "\x1b[";
      bytes += std::to_string(presenter_.terminal_row(EXIT_SCREEN_ROWS + 1));
      bytes += ";1H";
    } else {
      bytes.assign(g_restore.leave, g_restore.leave_length);
    }
    // The program is ending: a terminal that fails now can only be left as it is.
    if (g_restore.active && !broken_) write_all(out_fd_, bytes.data(), bytes.size());
    g_restore.active = 0;
    tcsetattr(tty_fd_, TCSADRAIN, &original_);
    remove_handlers();
  }
  ::close(g_restore.wake_fd);
  ::close(wake_read_);
  g_restore.wake_fd = wake_read_ = -1;

  if (keep && traits_.alternate_screen) {
    // As on the PC the exit screen stays, with the prompt or the report below it.
    std::string rows = "\r";
    for (int row = 1; row <= EXIT_SCREEN_ROWS; ++row) {
      presenter_.render_row(*screen_, row, rows);
      rows += "\r\n";
    }
    write_all(out_fd_, rows.data(), rows.size());
  }
}

void TerminalConsole::fail(int error_number, const char* what) { throw IoFailure{error_number, what}; }

void TerminalConsole::write_out(const std::string& bytes, bool fatal_on_error) {
  if (broken_ || bytes.empty()) return;
  SignalBlock block;
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t written = ::write(out_fd_, p, left);
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      broken_ = true;
      if (fatal_on_error) fail(errno, "writing to the terminal");
      return;
    }
    p += written;
    left -= static_cast<size_t>(written);
  }
}

bool TerminalConsole::take_wake_up() {
  bool woken = false;
  char drain[64];
  while (wake_read_ >= 0 && ::read(wake_read_, drain, sizeof drain) > 0) woken = true;
  return woken;
}

void TerminalConsole::read_size() {
  winsize size{};
  if (ioctl(out_fd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 && size.ws_row > 0) {
    columns_ = size.ws_col;
    rows_ = size.ws_row;
  } else {
    columns_ = SCREEN_COLUMNS;
    rows_ = SCREEN_ROWS;
  }
  presenter_.fit_rows(rows_);
}

void TerminalConsole::draw(bool now) {
  if (!active_ || broken_ || screen_ == nullptr) return;
  // Asked at every write to the screen: a coarse clock, read without a system call.
  uint64_t clock = clock_();
  if (!now && clock - last_draw_ms_ < DRAW_INTERVAL_MS) return;
  if (take_wake_up()) {
    // A resize or a resume: the terminal's screen is no longer what we sent.
    read_size();
    presenter_.invalidate();
    notice_shown_ = false;
  }
  last_draw_ms_ = clock;
  out_.clear();
  if (too_small()) {
    if (!notice_shown_) presenter_.present_too_small(columns_, rows_, out_);
    notice_shown_ = true;
  } else {
    notice_shown_ = false;
    presenter_.present(*screen_, out_);
  }
  if (bell_pending_) out_ += '\a';
  bell_pending_ = false;
  write_out(out_);
}

void TerminalConsole::pump(uint32_t timeout_ms) {
  if (!active_) return;
  uint32_t wait = timeout_ms;
  if (!piped_keys_ && decoder_.pending()) wait = std::min(wait, decoder_.ms_until_timeout());
  pollfd fds[2] = {{in_fd_, POLLIN, 0}, {wake_read_, POLLIN, 0}};
  if (input_ended_) fds[0].fd = -1;  // poll ignores it
  // Long waits go in slices that fit poll's int; the callers loop until their deadline.
  int n = poll(fds, 2, wait == NO_TIMEOUT ? -1 : static_cast<int>(std::min<uint32_t>(wait, 1000000)));
  if (n < 0) {
    if (errno != EINTR) fail(errno, "waiting for the keyboard");
    return;
  }
  if (fds[1].revents & POLLIN) draw(true);
  if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
    uint8_t buffer[256];
    ssize_t got = ::read(in_fd_, buffer, sizeof buffer);
    if (got > 0) {
      for (ssize_t i = 0; i < got; ++i) decoder_.feed(buffer[i], keys_);
      idle_mark_ms_ = monotonic_ms();
    } else if (got == 0) {
      // The end of piped keys, or a terminal that hung up.
      decoder_.finish(keys_);
      input_ended_ = true;
    } else if (errno != EINTR && errno != EAGAIN) {
      fail(errno, "reading the keyboard");
    }
  }
  if (!piped_keys_ && decoder_.pending()) {
    uint64_t clock = monotonic_ms();
    decoder_.idle(static_cast<uint32_t>(std::min<uint64_t>(clock - idle_mark_ms_, ESC_TIMEOUT_MS)), keys_);
    idle_mark_ms_ = clock;
  }
}

void TerminalConsole::look() {
  last_look_ms_ = clock_();
  draw(false);
  if (!piped_keys_) pump(0);
}

// Keys already read answer at once; the terminal itself is looked at only
// every KEY_LOOK_INTERVAL_MS, which keeps a poll per event off the listings
// and still sees a key well within a frame.
bool TerminalConsole::key_waiting() {
  if (!active_) return false;
  if (key_ready()) return true;
  if (clock_() - last_look_ms_ >= KEY_LOOK_INTERVAL_MS) look();
  return key_ready();
}

bool TerminalConsole::key_waiting_now() {
  if (!active_) return false;
  look();
  return key_ready();
}

uint8_t TerminalConsole::read_key() {
  draw(true);
  for (;;) {
    // Keys wait in the buffer while the screen cannot be seen.
    if (!keys_.empty() && !too_small()) return keys_.pop();
    if (input_ended_ && keys_.empty()) throw KeyboardInputEnded{};
    if (!active_) throw KeyboardInputEnded{};
    pump(NO_TIMEOUT);
  }
}

void TerminalConsole::pause_ms(uint32_t ms) {
  draw(true);
  // Piped keys mean a batch: its pauses are not waited for.
  if (piped_keys_) return;
  uint64_t clock = monotonic_us();
  uint64_t deadline = pause_deadline_us(clock, pause_due_us_, ms);
  pause_due_us_ = deadline;
  for (; clock < deadline && active_; clock = monotonic_us())
    pump(static_cast<uint32_t>((deadline - clock + 999u) / 1000u));
}

void TerminalConsole::tone_on(uint32_t) { bell(); }

// The bell rings with the next screen update: a listing naming hundreds of
// notes outside the piano rings once a frame, not once a note.
void TerminalConsole::bell() {
  if (active_) bell_pending_ = true;
}
