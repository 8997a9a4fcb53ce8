// Turns the bytes a terminal sends into PC key codes: a character, or 0
// followed by the key's PC scan code. Fed bytes and the time that passes, and
// nothing else, so it is tested from plain strings without a terminal.
#pragma once

#include <cstdint>

// A lone Esc is told from the start of a sequence by this much silence.
constexpr uint32_t ESC_TIMEOUT_MS = 40;
constexpr uint32_t NO_TIMEOUT = UINT32_MAX;

// The keyboard buffer: PC key codes in the order typed. When it is full, keys are lost.
class KeyQueue {
 public:
  static constexpr int CAPACITY = 256;
  bool empty() const { return count_ == 0; }
  int size() const { return count_; }
  void push_char(uint8_t code);
  void push_extended(uint8_t scan_code);  // 0 and the scan code, both or neither
  uint8_t pop();                          // only when not empty
  void clear() { head_ = count_ = 0; }

 private:
  void push(uint8_t code);
  uint8_t codes_[CAPACITY] = {};
  int head_ = 0, count_ = 0;
};

class KeyDecoder {
 public:
  // erase_char: the terminal's VERASE character, which is Backspace; the other
  // of 0x08 and 0x7F is Ctrl+Backspace. utf8: typed characters come as UTF-8,
  // else as Latin-1 bytes.
  explicit KeyDecoder(uint8_t erase_char = 0x7F, bool utf8 = true);

  void feed(uint8_t byte, KeyQueue& out);
  // ms passed without a byte: a sequence left incomplete for ESC_TIMEOUT_MS is decided.
  void idle(uint32_t ms, KeyQueue& out);
  // No byte will follow now (the end of piped input): whatever is pending is decided.
  void finish(KeyQueue& out);

  bool pending() const { return state_ != State::ground; }
  // How long idle() may wait before it decides something; NO_TIMEOUT when nothing is pending.
  uint32_t ms_until_timeout() const;

 private:
  enum class State { ground, escape, csi, ss3, linux_fkey, discard, utf8 };
  void ground(uint8_t byte, KeyQueue& out);
  void start_utf8(uint8_t byte);
  void sequence_end(uint8_t final_byte, KeyQueue& out);
  void abandon(uint8_t byte, KeyQueue& out);
  void decide(KeyQueue& out);

  uint8_t erase_char_;
  bool utf8_;
  State state_ = State::ground;
  bool after_cr_ = false;
  uint32_t idle_ms_ = 0;
  // The sequence after its introducer: parameter and intermediate bytes.
  uint8_t params_[16] = {};
  int param_count_ = 0;
  char32_t code_point_ = 0;
  int utf8_left_ = 0;
  char32_t utf8_min_ = 0;
};
