/*
 * Plays scripted keys against a clock that moves only in pause_ms and when read_key must wait for
 * a timed key. Keys sit in two queues, and read_key takes a timed key already due before one from
 * next_wait_.
 */
#include "terminal/scripted_console.h"

#include "terminal/text_console.h"

std::string scan_key(uint8_t scan_code) {
  return std::string(1, static_cast<char>(KEY_EXTENDED)) + static_cast<char>(scan_code);
}

std::string function_key(int n) { return scan_key(static_cast<uint8_t>(SCAN_F1 - 1 + n)); }

void ScriptedConsole::type(std::string_view keys) {
  for (char c : keys) next_wait_.push_back(static_cast<uint8_t>(c));
}

// Only the front of timed_ is examined, so keys must be added in order of time.
void ScriptedConsole::type_at(uint64_t at_ms, std::string_view keys) {
  for (char c : keys) timed_.push_back({at_ms, static_cast<uint8_t>(c)});
}

bool ScriptedConsole::key_waiting() { return !timed_.empty() && timed_.front().at_ms <= now_ms_; }

uint8_t ScriptedConsole::read_key() {
  // Typeahead that has arrived comes first, as it would from a keyboard buffer.
  if (key_waiting()) {
    uint8_t code = timed_.front().code;
    timed_.pop_front();
    return code;
  }
  if (!next_wait_.empty()) {
    uint8_t code = next_wait_.front();
    next_wait_.pop_front();
    return code;
  }
  if (!timed_.empty()) {
    // The wait is skipped: at 120 with a key due at 500, the clock jumps to 500.
    now_ms_ = timed_.front().at_ms;
    uint8_t code = timed_.front().code;
    timed_.pop_front();
    return code;
  }
  throw ScriptExhausted("the key script ran out while the program waited for a key");
}

void ScriptedConsole::pause_ms(uint32_t ms) {
  now_ms_ += ms;
  for (Snapshot& s : snapshots_) {
    // Empty cells mark a copy not yet taken, so later pauses leave a finished one alone.
    if (s.cells.empty() && s.at_ms <= now_ms_ && screen_ != nullptr)
      s.cells.assign(screen_->screen_cells, screen_->screen_cells + SCREEN_BYTES);
  }
}

const std::vector<uint8_t>& ScriptedConsole::snapshot(uint64_t at_ms) const {
  static const std::vector<uint8_t> none;
  for (const Snapshot& s : snapshots_)
    if (s.at_ms == at_ms) return s.cells;
  return none;
}
