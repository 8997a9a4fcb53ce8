// The terminal device on a real pseudo-terminal, in child processes: it must
// give the terminal back at every end, signals included.
#include "terminal/terminal_console.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "console/toolkit.h"
#include "support/pty.h"

namespace {

// Most tests run with these traits. The alternate screen is on, so ENTER and LEAVE are expected in
// the output.
constexpr TerminalTraits TRAITS = {.utf8 = true, .colour = true, .alternate_screen = true};
// Private mode 1049 of xterm: "h" switches to the alternate screen, "l" back to the normal one.
// The tests take ENTER in the output as a sign that the child has the terminal.
constexpr const char* ENTER = "\x1b[?1049h";
constexpr const char* LEAVE = "\x1b[?1049l";

// Goes on one character after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa".
size_t count_of(const std::string& s, const std::string& part) {
  size_t n = 0;
  for (size_t at = s.find(part); at != std::string::npos; at = s.find(part, at + 1)) ++n;
  return n;
}

// A blank screen with text in row 6 from column 7, a box corner in row 5 at column 5 and the
// cursor at column 1 of row 13. Rows and columns count from 1. Several tests expect exactly these
// places, so moving anything here breaks their strings.
TextConsole sample_screen() {
  TextConsole screen;
  // A cell is two bytes, the character and then its attribute, hence the step of 2.
  for (int i = 0; i < SCREEN_BYTES; i += 2) {
    screen.screen_cells[i] = ' ';
    screen.screen_cells[i + 1] = DEFAULT_ATTRIBUTE;
  }
  const char* text = "Vantrell Software";
  for (int i = 0; text[i] != '\0'; ++i) screen.screen_cells[cell_offset(7 + i, 6)] = static_cast<uint8_t>(text[i]);
  // Code 201 of code page 437 is the corner that a UTF-8 terminal shows as ╔.
  screen.screen_cells[cell_offset(5, 5)] = 201;
  screen.cursor_column = 1;
  screen.cursor_row = 13;
  return screen;
}

// The program's part: take the terminal and wait for keys for ever.
void wait_for_keys() {
  TextConsole screen = sample_screen();
  TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TRAITS);
  terminal.attach(screen);
  // _exit ends the forked child at once, without destructors or exit handlers. Code 91 tells a
  // failed start from the other ends.
  if (terminal.start() != 0) _exit(91);
  for (;;) terminal.read_key();
}

// A byte over a pipe, each way, to take turns with the child.
void send_byte(int fd, char byte) {
  ssize_t ignored = ::write(fd, &byte, 1);
  (void)ignored;
}
// Gives '?' at end of file or on an error. No test expects that byte, so a child that died early
// shows up as a mismatch.
char receive_byte(int fd) {
  char byte = 0;
  return ::read(fd, &byte, 1) == 1 ? byte : '?';
}

// Types keys on the pty and waits until the terminal holds them for the child to read.
bool type_and_wait(Pty& pty, const std::string& keys) {
  pty.type(keys);
  // Polls the slave, the side the child reads from, and takes nothing out of it. Outside raw mode
  // the slave becomes readable only after a whole line, so the caller must have seen raw mode
  // first.
  pollfd fd = {pty.slave, POLLIN, 0};
  // False after five seconds without input, or when poll fails.
  return poll(&fd, 1, 5000) == 1;
}

// Blocks until the process has ended, and starts again when a signal interrupts the wait. This
// also reaps the process, so call it once for each child.
int wait_status(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

TEST(TerminalConsole, EveryEndingSignalGivesTheTerminalBackAndStillEndsTheProgram) {
  // Each signal gets a new pty and a new child, so nothing left by one end can hide a failure of
  // the next.
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) {
    Pty pty;
    pid_t child = run_on_pty(pty, wait_for_keys);
    // The signal must not come before the child has changed the terminal; there would be nothing
    // to give back, and the checks below would prove little.
    ASSERT_TRUE(pty.wait_for([&] { return pty.raw() && pty.output.find(ENTER) != std::string::npos; }))
        << strsignal(signal_number) << ": the child never took the terminal";
    kill(child, signal_number);
    // The child is gone before its terminal settings are checked, so it can no longer change them.
    int status = wait_status(child);
    // A handler that restored the terminal and then simply exited would fail here: the status must
    // name the signal itself.
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal_number)
        << strsignal(signal_number) << ": the signal is raised again after the restore";
    EXPECT_TRUE(pty.restored()) << strsignal(signal_number);
    // The last bytes the child wrote may still lie in the pty, so they get some time to arrive.
    // The result is not used because the expectations below judge the output.
    pty.wait_for([&] { return pty.output.find(LEAVE) != std::string::npos; }, 1000);
    EXPECT_NE(pty.output.find(LEAVE), std::string::npos) << strsignal(signal_number) << ": the normal screen is back";
    EXPECT_NE(pty.output.find("\x1b[?25h"), std::string::npos) << strsignal(signal_number) << ": the cursor shows";
  }
}

TEST(TerminalConsole, CtrlCEndsTheProgramAsSigintDoes) {
  Pty pty;
  pid_t child = run_on_pty(pty, wait_for_keys);
  ASSERT_TRUE(pty.wait_for([&] { return pty.raw() && pty.output.find(ENTER) != std::string::npos; }));
  // Byte 3 is what Ctrl-C sends. The status must show death by SIGINT, as a shell would see it,
  // and not an ordinary exit.
  pty.type("\x03");
  int status = wait_status(child);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
  EXPECT_TRUE(pty.restored());
}

TEST(TerminalConsole, CtrlZGivesTheTerminalBackWhileStoppedAndTakesItAgainOnContinue) {
  Pty pty;
  // The job is a grandchild, and fork gives its pid only to the leader. The pipe brings the pid to
  // the test, which has to signal the job directly.
  int pid_pipe[2];
  ASSERT_EQ(pipe(pid_pipe), 0);
  // The program runs in a job of its own under a session leader, as under a shell:
  // a stop signal is ignored in a process group without such a parent.
  pid_t leader = run_on_pty(pty, [&] {
    pid_t job = fork();
    if (job == 0) {
      setpgid(0, 0);
      // A background group that calls tcsetpgrp is sent SIGTTOU, which stops it by default. The
      // job has just left the foreground group, so it ignores the signal for this one call and
      // then puts the default back.
      signal(SIGTTOU, SIG_IGN);
      tcsetpgrp(STDIN_FILENO, getpid());
      signal(SIGTTOU, SIG_DFL);
      // No exception may climb out of the forked copy into the code around it; the job ends with
      // code 90 instead.
      try {
        wait_for_keys();
      } catch (...) {
      }
      _exit(90);
    }
    ssize_t ignored = ::write(pid_pipe[1], &job, sizeof job);
    (void)ignored;
    // Without WUNTRACED, waitpid returns only when the job ends, not when it stops, so the leader
    // stays in place through the stop and the continue.
    int status = wait_status(job);
    // Passes the job's end on to the test: a signal becomes 100 plus its number, so SIGTERM (15)
    // gives 115, and an ordinary exit keeps its code.
    _exit(WIFSIGNALED(status) ? 100 + WTERMSIG(status) : WEXITSTATUS(status));
  });
  pid_t job = -1;
  ASSERT_EQ(::read(pid_pipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
  ::close(pid_pipe[0]);
  ::close(pid_pipe[1]);
  ASSERT_TRUE(pty.wait_for([&] { return pty.raw() && pty.output.find(ENTER) != std::string::npos; }));

  kill(job, SIGTSTP);
  EXPECT_TRUE(pty.wait_for([&] { return pty.restored() && pty.output.find(LEAVE) != std::string::npos; }))
      << "stopped, the shell has its terminal back";
  // The job is no child of the test, so waitpid cannot tell whether it has stopped. The third word
  // of its stat entry is the state, and "T" means stopped by a signal.
  auto stopped = [&] {
    std::ifstream stat("/proc/" + std::to_string(job) + "/stat");
    std::string pid, name, state;
    stat >> pid >> name >> state;
    return state == "T";
  };
  // The terminal is given back before the job really stops. A SIGCONT sent in between would come
  // too early, and the job would then stop with nothing left to wake it.
  EXPECT_TRUE(pty.wait_for(stopped));

  kill(job, SIGCONT);
  // The output is kept from the beginning, so the first ENTER is still in it; only a second one
  // shows that the terminal was taken again.
  EXPECT_TRUE(pty.wait_for([&] { return pty.raw() && count_of(pty.output, ENTER) == 2; }))
      << "continued, it takes the terminal again";
  // The text from before the stop does not count: the last text has to come after the last ENTER.
  EXPECT_TRUE(pty.wait_for([&] { return pty.output.rfind("Vantrell Software") > pty.output.rfind(ENTER); }))
      << "and redraws the screen";

  kill(job, SIGTERM);
  int status = wait_status(leader);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 100 + SIGTERM);
  EXPECT_TRUE(pty.restored());
}

TEST(TerminalConsole, AtTheEndTheExitScreenStaysOnTheNormalScreenWithTheCursorBelowIt) {
  Pty pty;
  pid_t child = run_on_pty(pty, [] {
    TextConsole screen = sample_screen();
    TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TRAITS);
    terminal.attach(screen);
    if (terminal.start() != 0) _exit(91);
    terminal.flush_screen();
    // With true the exit screen is kept, so its rows must appear in the output after LEAVE.
    terminal.finish(true);
  });
  int status = wait_status(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(pty.restored());
  // The line discipline is back to its own ways: it may add a CR to each line feed.
  auto after_leave = [&] {
    // Before LEAVE has arrived this gives an empty text, which has no line feeds, so the wait
    // below goes on.
    size_t leave = pty.output.find(LEAVE);
    std::string lines;
    if (leave == std::string::npos) return lines;
    for (char ch : pty.output.substr(leave + std::strlen(LEAVE)))
      if (ch != '\r') lines += ch;
    return lines;
  };
  // The wait is content with enough line feeds; the expectation after it demands the exact number,
  // so an extra line fails.
  pty.wait_for([&] { return count_of(after_leave(), "\n") >= static_cast<size_t>(EXIT_SCREEN_ROWS); }, 2000);
  std::string after = after_leave();
  EXPECT_EQ(count_of(after, "\n"), static_cast<size_t>(EXIT_SCREEN_ROWS)) << "rows 1 to 12, the cursor on row 13";
  // Rows 1 to 4 are empty, row 5 has four blanks before the corner in column 5, and row 6 has six
  // blanks before the text in column 7. The line feed straight after the text shows that the
  // blanks at the end of a row are left out.
  EXPECT_NE(after.find("\n\n\n\n    ╔\n      Vantrell Software\n"), std::string::npos) << after;
}

TEST(TerminalConsole, KeysTypedOnTheTerminalArriveAsPcKeyCodes) {
  Pty pty;
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  pid_t child = run_on_pty(pty, [&] {
    TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TRAITS);
    if (terminal.start() != 0) _exit(91);
    // Seven bytes for five keys: F4 and Delete give two each, a zero and then a scan code, while
    // "a", Backspace and Esc give one each.
    for (int i = 0; i < 7; ++i) {
      uint8_t code = terminal.read_key();
      ssize_t ignored = ::write(report[1], &code, 1);
      (void)ignored;
    }
    terminal.finish(false);
  });
  ::close(report[1]);
  // Before raw mode the line discipline would hold the keys back until a line ends, and could take
  // 0x7F as its own erase key.
  ASSERT_TRUE(pty.wait_for([&] { return pty.raw(); }));
  pty.type("\x1bOSa\x1b[3~\x7f");
  // Keeps the Esc below apart from the bytes typed before it.
  usleep(100 * 1000);
  pty.type("\x1b");  // a lone Esc: only the silence after it tells it from a sequence
  std::string codes;
  char c;
  while (codes.size() < 7 && ::read(report[0], &c, 1) == 1) codes += c;
  ::close(report[0]);
  // The length is given because the text contains zero bytes. The literal is split before "a"
  // because that letter is a hex digit and would otherwise become part of \x3E.
  EXPECT_EQ(codes, std::string("\0\x3E"
                               "a\0\x53\x08\x1b",
                               7));
  int status = wait_status(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(pty.restored());
}

TEST(TerminalConsole, ATooSmallTerminalShowsANoticeUntilAResizeMakesItLargeEnough) {
  Pty pty(60, 20);
  pid_t child = run_on_pty(pty, wait_for_keys);
  EXPECT_TRUE(pty.wait_for([&] { return pty.output.find("80 columns and 24 rows") != std::string::npos; }));
  // Checked once the notice has arrived and before the resize, while the sample text must still be
  // held back.
  EXPECT_EQ(pty.output.find("Vantrell Software"), std::string::npos) << "no screen while it cannot be seen whole";
  winsize large{};
  large.ws_col = 100;
  large.ws_row = 30;
  ioctl(pty.master, TIOCSWINSZ, &large);  // the kernel signals the resize to the program
  EXPECT_TRUE(pty.wait_for([&] { return pty.output.find("Vantrell Software") != std::string::npos; }))
      << "redrawn after the resize";
  kill(child, SIGTERM);
  wait_status(child);
  EXPECT_TRUE(pty.restored());
}

TEST(TerminalTraits, ColoursCharacterSetAndAlternateScreenFromTheEnvironment) {
  struct Case {
    // The values of the environment variables, with nullptr for one that is not set. They are
    // passed in as arguments, so the test need not change its own environment.
    const char *term, *colorterm, *no_color, *lc_all, *lc_ctype, *lang;
    bool utf8, colour, alternate_screen;
  };
  // The first of LC_ALL, LC_CTYPE and LANG that is neither unset nor empty decides on UTF-8. With
  // "", "en_US.UTF-8" and "C" that is LC_CTYPE, so the result is UTF-8 although LANG says "C".
  const Case cases[] = {
      {"xterm-256color", nullptr, nullptr, nullptr, nullptr, "en_GB.UTF-8", true, true, true},
      {"screen", nullptr, nullptr, nullptr, nullptr, "C.utf8", true, true, true},
      {"xterm", nullptr, "1", nullptr, nullptr, "C.UTF-8", true, false, true},  // NO_COLOR
      {"xterm", nullptr, "", nullptr, nullptr, "C.UTF-8", true, true, true},    // NO_COLOR empty: unset
      {"dumb", nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
      {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
      {"vt220", nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
      {"vt220", "truecolor", nullptr, nullptr, nullptr, nullptr, false, true, true},  // COLORTERM wins
      {"xterm-mono", nullptr, nullptr, nullptr, nullptr, nullptr, false, false, true},
      {"linux", nullptr, nullptr, nullptr, nullptr, "de_DE.UTF-8", true, true, false},
      {"xterm", nullptr, nullptr, "C", nullptr, "en_US.UTF-8", false, true, true},  // LC_ALL decides
      {"xterm", nullptr, nullptr, "", "en_US.UTF-8", "C", true, true, true},        // LC_ALL empty: unset
      {"rxvt-unicode", nullptr, nullptr, nullptr, nullptr, "fr_FR.ISO-8859-1", false, true, true},
  };
  for (const Case& c : cases) {
    TerminalTraits t = terminal_traits(c.term, c.colorterm, c.no_color, c.lc_all, c.lc_ctype, c.lang);
    // A std::string must not be made from a null pointer, so unset values are replaced first.
    std::string name = std::string(c.term ? c.term : "(no TERM)") + " " + (c.lang ? c.lang : "");
    EXPECT_EQ(t.utf8, c.utf8) << name;
    EXPECT_EQ(t.colour, c.colour) << name;
    EXPECT_EQ(t.alternate_screen, c.alternate_screen) << name;
  }
}

TEST(TerminalConsole, WithoutColoursTheVideoModeIsMonochrome) {
  // Modes 7 and 3 are the PC's monochrome and colour text modes of 80 columns. The answer comes
  // from the traits alone; the terminal is never started here.
  EXPECT_EQ(TerminalConsole(0, 1, {.utf8 = true, .colour = false, .alternate_screen = true}).query_video_mode(), 7);
  EXPECT_EQ(TerminalConsole(0, 1, {.utf8 = true, .colour = true, .alternate_screen = true}).query_video_mode(), 3);
}

TEST(TerminalConsole, WithoutAnAlternateScreenTheExitScreenStaysWhereItWasDrawn) {
  Pty pty;
  pid_t child = run_on_pty(pty, [] {
    TextConsole screen = sample_screen();
    TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, {.utf8 = true, .colour = true, .alternate_screen = false});
    terminal.attach(screen);
    if (terminal.start() != 0) _exit(91);
    // There is no flush_screen before this, so the screen must be drawn by start or finish
    // themselves.
    terminal.finish(true);
  });
  int status = wait_status(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(pty.restored());
  pty.wait_for([&] { return pty.output.find("\x1b[13;1H") != std::string::npos; }, 2000);
  EXPECT_EQ(pty.output.find(ENTER), std::string::npos);
  size_t drawn = pty.output.find("Vantrell Software");
  ASSERT_NE(drawn, std::string::npos) << "the final screen is drawn";
  // Looks for the last move to row 13, column 1, the sample's cursor position. An earlier move
  // there says nothing about where the cursor is left.
  size_t cursor = pty.output.rfind("\x1b[13;1H");
  ASSERT_NE(cursor, std::string::npos);
  EXPECT_GT(cursor, drawn) << "and the cursor then waits on row 13";
  // Searches only from the drawn text onwards: clearing the screen before drawing is allowed,
  // clearing it later would wipe the exit screen.
  EXPECT_EQ(pty.output.find("\x1b[2J", drawn), std::string::npos) << "nothing clears it afterwards";
}

// The listing asks for a key once an event: key_waiting looks at the terminal
// only once its clock has moved on, while key_waiting_now, and the drain of
// typed-ahead keys, look at once. The child's clock stands still until it is moved.
TEST(TerminalConsole, KeyWaitingLooksAtTheTerminalOnlyWhenItsClockHasMovedOnAndADrainAlways) {
  Pty pty;
  // One pipe carries the child's answers, the other the test's go-ahead after it has typed
  // something. The strict turns make sure that a key is waiting before the child asks for it.
  int to_test[2], to_child[2];
  ASSERT_EQ(pipe(to_test), 0);
  ASSERT_EQ(pipe(to_child), 0);
  pid_t child = run_on_pty(pty, [&] {
    uint64_t now = 5000;
    // The clock reads "now" by reference, so time passes for the terminal only where the child
    // adds to it.
    TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TRAITS, false, [&] { return now; });
    TextConsole text;
    ToolkitState toolkit;
    Console screen{text, toolkit, terminal};
    console_attach(text, terminal);
    if (terminal.start() != 0) _exit(91);
    auto answer = [&](bool yes) { send_byte(to_test[1], yes ? 'y' : 'n'); };

    answer(terminal.key_waiting_now());
    receive_byte(to_child[0]);  // "a" typed
    bool seen = false;
    // Stops at the first true, which would send 'y' and fail the test. All these calls happen at
    // clock 5000, with "a" already waiting.
    for (int i = 0; i < 100000 && !seen; ++i) seen = terminal.key_waiting();
    answer(seen);
    // Exactly one interval must be enough for the next call to look again.
    now += KEY_LOOK_INTERVAL_MS;
    answer(terminal.key_waiting());
    send_byte(to_test[1], static_cast<char>(terminal.read_key()));

    receive_byte(to_child[0]);  // "b" typed
    answer(terminal.key_waiting_now());
    receive_byte(to_child[0]);  // "cd" typed
    // The clock has not moved since "b" was typed, so a drain that relied on key_waiting could
    // miss keys. It has to take "b", "c" and "d".
    flush_keyboard(screen);
    answer(terminal.key_waiting_now());
    receive_byte(to_child[0]);  // "e" typed
    // Reading "e" here also proves that the drain left no earlier key behind.
    send_byte(to_test[1], static_cast<char>(terminal.read_key()));
    terminal.finish(false);
  });
  ::close(to_test[1]);
  ASSERT_TRUE(pty.wait_for([&] { return pty.raw(); }));
  EXPECT_EQ(receive_byte(to_test[0]), 'n') << "nothing typed yet";
  ASSERT_TRUE(type_and_wait(pty, "a"));
  // The value of the byte does not matter; the child waits for it and throws it away.
  send_byte(to_child[1], 'g');
  EXPECT_EQ(receive_byte(to_test[0]), 'n') << "no look at the terminal while the clock stands still";
  EXPECT_EQ(receive_byte(to_test[0]), 'y') << "the next look finds the key";
  EXPECT_EQ(receive_byte(to_test[0]), 'a');

  ASSERT_TRUE(type_and_wait(pty, "b"));
  send_byte(to_child[1], 'g');
  EXPECT_EQ(receive_byte(to_test[0]), 'y') << "key_waiting_now looks at once";
  ASSERT_TRUE(type_and_wait(pty, "cd"));
  send_byte(to_child[1], 'g');
  EXPECT_EQ(receive_byte(to_test[0]), 'n') << "the drain took every key typed ahead";
  ASSERT_TRUE(type_and_wait(pty, "e"));
  send_byte(to_child[1], 'g');
  EXPECT_EQ(receive_byte(to_test[0]), 'e');
  int status = wait_status(child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_TRUE(pty.restored());
}

// The height decides: 24 rows and more show the screen (24 without its title
// bar), fewer rows or fewer than 80 columns show the notice; a resize follows.
TEST(TerminalConsole, TwentyFourRowsShowTheScreenWithoutItsTitleBarAndAResizeFollows) {
  // The sample with a title in row 1, the row that a terminal of 24 rows has no room for.
  auto title_screen = [] {
    TextConsole screen = sample_screen();
    const char* title = "Title Bar";
    for (int i = 0; title[i] != '\0'; ++i) screen.screen_cells[cell_offset(3 + i, 1)] = static_cast<uint8_t>(title[i]);
    screen.cursor_shape = CURSOR_HIDDEN;
    return screen;
  };
  struct Size {
    unsigned short columns, rows;
    const char* shows;     // what the terminal gets
    const char* row_text;  // the start of the sample's row 6
  };
  // With 24 rows the title row is dropped and everything moves up by one, so the sample's row 6 is
  // drawn at row 5; with 25 or more it stays at row 6. The last two sizes each miss one limit by
  // one, 23 rows and 79 columns, and have no row text because only the notice may show.
  const Size sizes[] = {
      {80, 24, "Vantrell Software", "\x1b[5;1H      "}, {80, 25, "Title Bar", "\x1b[6;1H      "},
      {100, 30, "Title Bar", "\x1b[6;1H      "},        {80, 23, "80 columns and 24 rows", nullptr},
      {79, 25, "80 columns and 24 rows", nullptr},
  };
  for (const Size& size : sizes) {
    Pty pty(size.columns, size.rows);
    pid_t child = run_on_pty(pty, [&] {
      TextConsole screen = title_screen();
      TerminalConsole terminal(STDIN_FILENO, STDOUT_FILENO, TRAITS);
      terminal.attach(screen);
      if (terminal.start() != 0) _exit(91);
      for (;;) terminal.read_key();
    });
    std::string name = std::to_string(size.columns) + " x " + std::to_string(size.rows);
    EXPECT_TRUE(pty.wait_for([&] { return pty.output.find(size.shows) != std::string::npos; })) << name;
    if (size.row_text != nullptr) {
      EXPECT_NE(pty.output.find(std::string(size.row_text) + "Vantrell Software"), std::string::npos) << name;
      EXPECT_EQ(pty.output.find("80 columns"), std::string::npos) << name;
    } else {
      EXPECT_EQ(pty.output.find("Vantrell Software"), std::string::npos) << name;
    }
    if (size.rows == 24) {
      EXPECT_EQ(pty.output.find("Title Bar"), std::string::npos) << name;
      // Marks the end of the output so far, so that the searches below find only what was drawn
      // after the resize.
      size_t before_resize = pty.output.size();
      winsize taller{};
      taller.ws_col = 80;
      taller.ws_row = 25;
      ioctl(pty.master, TIOCSWINSZ, &taller);
      EXPECT_TRUE(pty.wait_for([&] { return pty.output.find("Title Bar", before_resize) != std::string::npos; }))
          << "25 rows after the resize: the title bar too";
      // The same row was at 5 before the resize. Drawing only the title bar would leave it one row
      // too high.
      EXPECT_NE(pty.output.find("\x1b[6;1H      Vantrell Software", before_resize), std::string::npos)
          << "and every row where it belongs";
    }
    // The child reads keys for ever, so a signal has to end it, and the terminal must be given
    // back in the notice cases too.
    kill(child, SIGTERM);
    wait_status(child);
    EXPECT_TRUE(pty.restored()) << name;
  }
}
