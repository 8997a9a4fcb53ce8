// The terminal's bell and pauses: bells ring with the screen update that
// follows them, once however many came since the last; pauses that follow one
// another keep to their sum.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <string>

#include "terminal/terminal_console.h"

namespace {

// Runs body in a child on a new pseudo-terminal and gives all it wrote there.
std::string terminal_output_of(const std::function<void(TerminalConsole&)>& body) {
  int master = -1, slave = -1;
  winsize size{};
  size.ws_col = 80;
  size.ws_row = 25;
  if (openpty(&master, &slave, nullptr, nullptr, &size) != 0) return "openpty failed";
  pid_t child = fork();
  if (child == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, STDIN_FILENO);
    dup2(slave, STDOUT_FILENO);
    ::close(master);
    TextConsole screen;
    TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, {.utf8 = true, .colour = true, .alternate_screen = true});
    terminal.attach(screen);
    if (terminal.start() != 0) _exit(91);
    body(terminal);
    terminal.finish(false);
    _exit(0);
  }
  ::close(slave);
  std::string output;
  for (;;) {
    pollfd fd = {master, POLLIN, 0};
    if (poll(&fd, 1, 10000) <= 0) break;
    char buffer[4096];
    ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // the child has gone and closed its side
    output.append(buffer, static_cast<size_t>(got));
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  ::close(master);
  return output;
}

}  // namespace

TEST(TerminalBell, ManyBellsBeforeAScreenUpdateRingOnce) {
  std::string output = terminal_output_of([](TerminalConsole& terminal) {
    for (int i = 0; i < 580; ++i) terminal.bell();
    terminal.flush_screen();
    terminal.bell();
    terminal.bell();
    terminal.flush_screen();
    terminal.flush_screen();
  });
  EXPECT_EQ(std::count(output.begin(), output.end(), '\a'), 2) << "one bell for each update that had bells before it";
}

TEST(TerminalBell, PausesThatFollowOneAnotherKeepToTheirSum) {
  struct Case {
    uint64_t now_us, last_due_us;
    uint32_t ms;
    uint64_t due_us;
    const char* what;
  };
  const Case cases[] = {
      {10'000'300, 10'000'000, 1, 10'001'000, "just after the last was due: from where it was due"},
      {10'001'900, 10'000'000, 1, 10'001'000, "late enough that the wait is already over"},
      {10'002'000, 10'000'000, 1, 10'003'000, "the program did other work meanwhile: from now"},
      {10'000'000, 0, 4000, 14'000'000, "the first pause"},
      {9'999'000, 10'000'000, 20, 10'019'000, "before the last was due (the clock never runs back): from now"},
  };
  for (const Case& c : cases) EXPECT_EQ(pause_deadline_us(c.now_us, c.last_due_us, c.ms), c.due_us) << c.what;

  // 4,900 steps of 1 ms, each overshooting by 0.3 ms, still end 4.9 s after the first began.
  uint64_t clock = 50'000'000, due = 0;
  for (int step = 0; step < 4900; ++step) {
    due = pause_deadline_us(clock, due, 1);
    clock = std::max(clock, due) + 300;  // the wait ends late; the program looks at the keyboard
  }
  EXPECT_EQ(due, 50'000'000u + 4'900'000u);
}
