#include "terminal/key_decoder.h"

#include "platform/cp437.h"
#include "terminal/pc_keys.h"

namespace {

struct NumberKey {
  int number;
  uint8_t scan;
};

// CSI number ~, whatever modifiers follow the number. rxvt ends the same
// numbers with $ (Shift), ^ (Ctrl) or @ (Ctrl+Shift) instead of ~.
// clang-format off
constexpr NumberKey NUMBER_KEYS[] = {
    {1, SCAN_HOME},  // screen, tmux and the Linux console; 7 in rxvt
    {2, SCAN_INS},   {3, SCAN_DEL},   {4, SCAN_END},  // 8 in rxvt
    {5, SCAN_PGUP},  {6, SCAN_PGDN},  {7, SCAN_HOME}, {8, SCAN_END},
    {11, SCAN_F1},   {12, SCAN_F2},   {13, SCAN_F3},  {14, SCAN_F4},  // rxvt and old xterm; xterm and VTE send SS3 P..S
    {15, SCAN_F5},   {17, SCAN_F6},   {18, SCAN_F7},  {19, SCAN_F8}, {20, SCAN_F9}, {21, SCAN_F10},
};

struct FinalKey {
  uint8_t final_byte;
  uint8_t scan;
};

// CSI letter, with or without modifier parameters (xterm and VTE send CSI 1;5A for Ctrl+Up).
constexpr FinalKey CSI_KEYS[] = {
    {'A', SCAN_UP},  {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT}, {'H', SCAN_HOME}, {'F', SCAN_END},
    {'Z', SCAN_SHIFT_TAB},
    {'P', SCAN_F1},  {'Q', SCAN_F2},   {'R', SCAN_F3},    {'S', SCAN_F4},
    {'a', SCAN_UP},  {'b', SCAN_DOWN}, {'c', SCAN_RIGHT}, {'d', SCAN_LEFT},  // rxvt: Shift with an arrow
};

// SS3 letter: the cursor keys in application mode, F1 to F4 of xterm, VTE,
// screen and tmux, and rxvt's Ctrl with an arrow.
constexpr FinalKey SS3_KEYS[] = {
    {'A', SCAN_UP}, {'B', SCAN_DOWN}, {'C', SCAN_RIGHT}, {'D', SCAN_LEFT}, {'H', SCAN_HOME}, {'F', SCAN_END},
    {'P', SCAN_F1}, {'Q', SCAN_F2},   {'R', SCAN_F3},    {'S', SCAN_F4},
    {'a', SCAN_UP}, {'b', SCAN_DOWN}, {'c', SCAN_RIGHT}, {'d', SCAN_LEFT},
};

// SS3 forms of the numeric keypad in application mode, for terminals left in it.
struct KeypadKey {
  uint8_t final_byte;
  uint8_t ch;
};
constexpr KeypadKey SS3_KEYPAD[] = {
    {'p', '0'}, {'q', '1'}, {'r', '2'}, {'s', '3'}, {'t', '4'}, {'u', '5'}, {'v', '6'}, {'w', '7'},
    {'x', '8'}, {'y', '9'}, {'M', KEY_ENTER},  {'j', '*'}, {'k', '+'}, {'l', ','}, {'m', '-'}, {'n', '.'},
    {'o', '/'}, {'X', '='},
};
// clang-format on

// The Linux console sends F1 to F5 as ESC [ [ A to ESC [ [ E.
constexpr FinalKey LINUX_KEYS[] = {{'A', SCAN_F1}, {'B', SCAN_F2}, {'C', SCAN_F3}, {'D', SCAN_F4}, {'E', SCAN_F5}};

template <typename Table>
int find_scan(const Table& table, uint8_t final_byte) {
  for (const auto& entry : table)
    if (entry.final_byte == final_byte) return entry.scan;
  return -1;
}

bool is_final(uint8_t b) { return (b >= 0x40 && b <= 0x7E) || b == '$'; }
bool is_parameter(uint8_t b) { return b >= 0x20 && b <= 0x3F; }

}  // namespace

void KeyQueue::push(uint8_t code) {
  codes_[(head_ + count_) % CAPACITY] = code;
  ++count_;
}

void KeyQueue::push_char(uint8_t code) {
  if (count_ < CAPACITY) push(code);
}

void KeyQueue::push_extended(uint8_t scan_code) {
  if (count_ + 2 > CAPACITY) return;
  push(KEY_EXTENDED);
  push(scan_code);
}

uint8_t KeyQueue::pop() {
  uint8_t code = codes_[head_];
  head_ = (head_ + 1) % CAPACITY;
  --count_;
  return code;
}

KeyDecoder::KeyDecoder(uint8_t erase_char, bool utf8)
    // An erase character other than the two backspace codes (an old '#') is not a key of its own here.
    : erase_char_(erase_char == 0x08 ? 0x08 : 0x7F), utf8_(utf8) {}

uint32_t KeyDecoder::ms_until_timeout() const {
  if (state_ == State::ground) return NO_TIMEOUT;
  return idle_ms_ >= ESC_TIMEOUT_MS ? 0 : ESC_TIMEOUT_MS - idle_ms_;
}

void KeyDecoder::feed(uint8_t byte, KeyQueue& out) {
  idle_ms_ = 0;
  switch (state_) {
    case State::ground:
      ground(byte, out);
      return;
    case State::escape:
      if (byte == '[' || byte == 'O') {
        state_ = byte == '[' ? State::csi : State::ss3;
        param_count_ = 0;
        return;
      }
      // Esc and then a key that starts no sequence, as piped input or a quick typist sends them.
      out.push_char(KEY_ESC);
      state_ = State::ground;
      ground(byte, out);
      return;
    case State::csi:
      if (param_count_ == 0 && byte == '[') {
        state_ = State::linux_fkey;
        return;
      }
      [[fallthrough]];
    case State::ss3:
      if (is_final(byte) && !(state_ == State::ss3 && byte == '$')) {
        sequence_end(byte, out);
      } else if (is_parameter(byte)) {
        if (param_count_ < static_cast<int>(sizeof params_)) {
          params_[param_count_++] = byte;
        } else {
          state_ = State::discard;  // too long for any key: dropped whole when it ends
        }
      } else {
        abandon(byte, out);
      }
      return;
    case State::linux_fkey:
      if (byte >= 0x40 && byte <= 0x7E) {
        int scan = find_scan(LINUX_KEYS, byte);
        if (scan >= 0) out.push_extended(static_cast<uint8_t>(scan));
        state_ = State::ground;
      } else {
        abandon(byte, out);
      }
      return;
    case State::discard:
      if (is_final(byte)) {
        state_ = State::ground;
      } else if (!is_parameter(byte)) {
        abandon(byte, out);
      }
      return;
    case State::utf8:
      if (byte < 0x80 || byte > 0xBF) {
        abandon(byte, out);
        return;
      }
      code_point_ = (code_point_ << 6) | (byte & 0x3Fu);
      if (--utf8_left_ > 0) return;
      state_ = State::ground;
      // Overlong forms and surrogates are not characters.
      if (code_point_ < utf8_min_ || code_point_ > 0x10FFFF || (code_point_ >= 0xD800 && code_point_ <= 0xDFFF)) return;
      {
        int code = cp437_from_unicode(code_point_);
        // A glyph of the control codes (such as the smiley) would act as a control key: dropped.
        if (code >= 0x80) out.push_char(static_cast<uint8_t>(code));
      }
      return;
  }
}

void KeyDecoder::ground(uint8_t byte, KeyQueue& out) {
  bool after_cr = after_cr_;
  after_cr_ = false;
  if (byte == 0x1B) {
    state_ = State::escape;
  } else if (byte == '\r') {
    out.push_char(KEY_ENTER);
    after_cr_ = true;
  } else if (byte == '\n') {
    // LF is Enter too, but CR LF (a line of a DOS text file) is one Enter.
    if (!after_cr) out.push_char(KEY_ENTER);
  } else if (byte == erase_char_) {
    out.push_char(KEY_BACKSPACE);
  } else if (byte == 0x08 || byte == 0x7F) {
    out.push_char(KEY_CTRL_BACKSPACE);
  } else if (byte == 0x00) {
    // NUL would read as the first half of an extended key.
  } else if (byte < 0x80) {
    out.push_char(byte);
  } else if (utf8_) {
    start_utf8(byte);
  } else {
    int code = cp437_from_unicode(byte);  // a Latin-1 byte
    if (code >= 0x80) out.push_char(static_cast<uint8_t>(code));
  }
}

void KeyDecoder::start_utf8(uint8_t byte) {
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_left_ = 1;
    code_point_ = byte & 0x1Fu;
    utf8_min_ = 0x80;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_left_ = 2;
    code_point_ = byte & 0x0Fu;
    utf8_min_ = 0x800;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_left_ = 3;
    code_point_ = byte & 0x07u;
    utf8_min_ = 0x10000;
  } else {
    return;  // a stray continuation byte or an invalid lead
  }
  state_ = State::utf8;
}

void KeyDecoder::sequence_end(uint8_t final_byte, KeyQueue& out) {
  bool csi = state_ == State::csi;
  state_ = State::ground;
  // A private marker (<, =, >, ?) starts a report or mouse event, never a key.
  if (param_count_ > 0 && params_[0] >= '<' && params_[0] <= '?') return;
  if (csi && (final_byte == '~' || final_byte == '$' || final_byte == '^' || final_byte == '@')) {
    int number = 0;
    for (int i = 0; i < param_count_ && params_[i] >= '0' && params_[i] <= '9' && number < 1000; ++i)
      number = number * 10 + (params_[i] - '0');
    for (const NumberKey& k : NUMBER_KEYS) {
      if (k.number == number) {
        out.push_extended(k.scan);
        return;
      }
    }
    return;
  }
  int scan = csi ? find_scan(CSI_KEYS, final_byte) : find_scan(SS3_KEYS, final_byte);
  if (scan >= 0) {
    out.push_extended(static_cast<uint8_t>(scan));
    return;
  }
  if (!csi) {
    for (const KeypadKey& k : SS3_KEYPAD) {
      if (k.final_byte == final_byte) {
        out.push_char(k.ch);
        return;
      }
    }
  }
  // Any other sequence (a key this program has no code for) is dropped whole.
}

void KeyDecoder::abandon(uint8_t byte, KeyQueue& out) {
  // A sequence cut short by a byte that cannot continue it is dropped; the byte starts afresh.
  state_ = State::ground;
  ground(byte, out);
}

void KeyDecoder::idle(uint32_t ms, KeyQueue& out) {
  if (state_ == State::ground) return;
  idle_ms_ = ms >= ESC_TIMEOUT_MS ? ESC_TIMEOUT_MS : idle_ms_ + ms;
  if (idle_ms_ >= ESC_TIMEOUT_MS) decide(out);
}

void KeyDecoder::finish(KeyQueue& out) {
  if (state_ != State::ground) decide(out);
}

void KeyDecoder::decide(KeyQueue& out) {
  State was = state_;
  state_ = State::ground;
  idle_ms_ = 0;
  if (was == State::escape) {
    out.push_char(KEY_ESC);
  } else if ((was == State::csi || was == State::ss3) && param_count_ == 0) {
    // Esc and then [ or O, typed rather than sent.
    out.push_char(KEY_ESC);
    out.push_char(was == State::csi ? '[' : 'O');
  }
  // Anything longer left incomplete is dropped.
}
