// A console device driven by a script, for tests: keys are typed at the
// program's next wait or at a virtual time; the clock is virtual, so pauses
// cost nothing; bells and tones are recorded.
#pragma once

#include <cstdint>
#include <deque>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/console_device.h"
#include "terminal/pc_keys.h"

// The script ran out while the program waited for a key.
struct ScriptExhausted : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// PC key codes for scripts: an extended key is 0 followed by its scan code.
std::string scan_key(uint8_t scan_code);
std::string function_key(int n);  // F1..F10

class ScriptedConsole : public ConsoleDevice {
 public:
  explicit ScriptedConsole(uint16_t video_mode = 3) : video_mode_(video_mode) {}

  // Keys read by the program's next waits for a key, in order.
  void type(std::string_view keys);
  // Keys that arrive when the virtual clock reaches at_ms (they are "waiting" from then on).
  void type_at(uint64_t at_ms, std::string_view keys);

  uint64_t now_ms() const { return now_ms_; }
  int bells() const { return bells_; }
  const std::vector<uint32_t>& tones() const { return tones_; }
  size_t keys_left() const { return next_wait_.size() + timed_.size(); }
  const TextConsole* screen() const { return screen_; }
  // Asks for a copy of the screen cells when the virtual clock first reaches at_ms.
  void snapshot_at(uint64_t at_ms) { snapshots_.push_back({at_ms, {}}); }
  // The copy taken for at_ms; empty when the clock never got there.
  const std::vector<uint8_t>& snapshot(uint64_t at_ms) const;

  void attach(const TextConsole& screen) override { screen_ = &screen; }
  bool key_waiting() override;
  uint8_t read_key() override;
  void pause_ms(uint32_t ms) override;
  void tone_on(uint32_t hz) override { tones_.push_back(hz); }
  void tone_off() override {}
  void bell() override { ++bells_; }
  uint16_t query_video_mode() override { return static_cast<uint16_t>(video_mode_ & 0xFF); }
  uint16_t start_mode() override { return video_mode_; }
  uint8_t start_attribute() override { return 0x07; }
  void screen_changed() override {}
  void flush_screen() override {}

 private:
  struct TimedKey {
    uint64_t at_ms;
    uint8_t code;
  };
  uint16_t video_mode_;
  uint64_t now_ms_ = 0;
  std::deque<uint8_t> next_wait_;
  std::deque<TimedKey> timed_;
  int bells_ = 0;
  std::vector<uint32_t> tones_;
  const TextConsole* screen_ = nullptr;
  struct Snapshot {
    uint64_t at_ms;
    std::vector<uint8_t> cells;
  };
  std::vector<Snapshot> snapshots_;
};
