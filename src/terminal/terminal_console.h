// The console on a Linux terminal: raw keyboard, the alternate screen, the
// presenter drawing whenever the program waits and otherwise at most about 60
// times a second. The terminal is given back as found at every end: normal end,
// fatal error and the signals that end or stop a program.
#pragma once

#include <termios.h>

#include <cstdint>
#include <functional>
#include <string>

#include "terminal/console_device.h"
#include "terminal/key_decoder.h"
#include "terminal/presenter.h"

// What the environment tells about the terminal, with no terminal database.
struct TerminalTraits {
  bool utf8 = true;              // the locale's character set is UTF-8
  bool colour = true;            // else video mode 7: no colours, only bold, underline and reverse
  bool alternate_screen = true;  // the Linux console has none
};

// From TERM, COLORTERM, NO_COLOR and the locale variables; a null pointer is an unset variable.
TerminalTraits terminal_traits(const char* term, const char* colorterm, const char* no_color, const char* lc_all,
                               const char* lc_ctype, const char* lang);
TerminalTraits terminal_traits_from_environment();

// The rows of the exit screen that stay on the terminal after the program, the
// shell prompt or the error report following on the next row.
constexpr int EXIT_SCREEN_ROWS = 12;

// When a pause of ms that starts at now_us ends. Pauses that follow one another
// at once (the title wait's 4,900 steps of 1 ms) keep to their sum: one that
// starts less than PAUSE_FOLLOW_ON_US after the last was due is due ms after
// it, so what each wait overshoots does not add up.
constexpr uint64_t PAUSE_FOLLOW_ON_US = 2000;
uint64_t pause_deadline_us(uint64_t now_us, uint64_t last_due_us, uint32_t ms);

// The clock of the frame limit and of key_waiting's looks, in ms: by default
// the coarse monotonic clock, which is read without a system call.
using CoarseClock = std::function<uint64_t()>;
uint64_t coarse_monotonic_ms();

// key_waiting, asked once an event, looks at the terminal at most this often.
constexpr uint64_t KEY_LOOK_INTERVAL_MS = 4;

class TerminalConsole : public ConsoleDevice {
 public:
  // piped_keys: the keys come from in_fd, a pipe, as for PipeConsole, while
  // out_fd is the terminal that shows the screen.
  TerminalConsole(int in_fd, int out_fd, TerminalTraits traits, bool piped_keys = false,
                  CoarseClock clock = coarse_monotonic_ms);
  ~TerminalConsole() override;
  TerminalConsole(const TerminalConsole&) = delete;
  TerminalConsole& operator=(const TerminalConsole&) = delete;

  // Takes over the terminal. Returns 0, or an error number with the terminal left untouched.
  int start();
  // Gives the terminal back. With keep_exit_screen the exit screen's rows stay
  // on it and the cursor waits on the row below them.
  void finish(bool keep_exit_screen = true);

  void attach(const TextConsole& screen) override { screen_ = &screen; }
  bool key_waiting() override;
  bool key_waiting_now() override;
  uint8_t read_key() override;
  void pause_ms(uint32_t ms) override;
  void tone_on(uint32_t hz) override;
  void tone_off() override {}
  void bell() override;
  uint16_t query_video_mode() override { return traits_.colour ? 3 : 7; }
  uint16_t start_mode() override { return query_video_mode(); }
  uint8_t start_attribute() override { return DEFAULT_ATTRIBUTE; }
  void screen_changed() override { draw(false); }
  void flush_screen() override { draw(true); }

 private:
  void draw(bool now);
  // Draws a frame that is due and reads the keys typed since the last look.
  void look();
  // Waits up to timeout_ms (NO_TIMEOUT: until something comes) for keys, a resize or a resume.
  void pump(uint32_t timeout_ms);
  bool take_wake_up();
  void read_size();
  // 24 rows show the screen without its title bar.
  bool too_small() const { return columns_ < SCREEN_COLUMNS || rows_ < SCREEN_ROWS - 1; }
  // Keys are waiting to be read: never piped ones, and none while the screen cannot be seen.
  bool key_ready() const { return !piped_keys_ && !keys_.empty() && !too_small(); }
  // Writes to the terminal; a failure is fatal unless the program is ending anyway.
  void write_out(const std::string& bytes, bool fatal_on_error = true);
  [[noreturn]] void fail(int error_number, const char* what);

  int in_fd_, out_fd_, tty_fd_;
  TerminalTraits traits_;
  bool piped_keys_;
  CoarseClock clock_;
  Presenter presenter_;
  KeyDecoder decoder_;
  KeyQueue keys_;
  const TextConsole* screen_ = nullptr;

  bool active_ = false;
  bool broken_ = false;  // a write failed: nothing more is sent
  bool input_ended_ = false;
  bool notice_shown_ = false;
  int columns_ = SCREEN_COLUMNS, rows_ = SCREEN_ROWS;
  int wake_read_ = -1;  // the self-pipe that signal handlers write to
  uint64_t last_draw_ms_ = 0;
  uint64_t last_look_ms_ = 0;
  uint64_t idle_mark_ms_ = 0;
  uint64_t pause_due_us_ = 0;  // when the last pause was due to end
  bool bell_pending_ = false;  // rung with the next screen update
  termios original_{};
  std::string out_;
};
