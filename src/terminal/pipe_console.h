// The console when standard input is not a terminal and standard output is not
// one either: the input's bytes are the keys, each typed when the program waits
// for a key, and nothing is drawn. So `printf ' \r\r' | korvane /CM` runs unattended.
#pragma once

#include <cstdint>

#include "platform/signal_cleanup.h"
#include "terminal/console_device.h"
#include "terminal/key_decoder.h"

// Piped keys carry the PC codes themselves: 0x08 is Backspace and 0x7F Ctrl+Backspace.
constexpr uint8_t PIPED_ERASE_CHAR = 0x08;

class PipeConsole : public ConsoleDevice {
 public:
  explicit PipeConsole(int in_fd, bool utf8 = true) : in_fd_(in_fd), decoder_(PIPED_ERASE_CHAR, utf8) {}

  void attach(const TextConsole&) override {}
  // Typeahead never waits: every key is typed at a wait, so the flushes at start drop nothing.
  bool key_waiting() override { return false; }
  uint8_t read_key() override;
  // A batch is not slowed down by the pauses meant for a watching user.
  void pause_ms(uint32_t) override {}
  void tone_on(uint32_t) override {}
  void tone_off() override {}
  void bell() override {}
  uint16_t query_video_mode() override { return 3; }
  uint16_t start_mode() override { return 3; }
  uint8_t start_attribute() override { return 0x07; }
  void screen_changed() override {}
  void flush_screen() override {}

 private:
  int in_fd_;
  KeyDecoder decoder_;
  KeyQueue keys_;
  bool ended_ = false;
  // With no terminal to give back, the ending signals have only the temporary files to remove.
  EndingSignalCleanup cleanup_;
};
