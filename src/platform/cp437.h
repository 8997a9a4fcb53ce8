// The glyphs of code page 437, the PC text screen's character set, in both
// directions: what a terminal shows for each code, and which code a typed
// character stands for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// The Unicode character shown for a code. Codes 1 to 31 and 127 show their PC
// glyphs (never control codes), code 0 a blank and 255 a no-break space.
char32_t cp437_unicode(uint8_t code);

// The UTF-8 bytes of that character.
std::string_view cp437_utf8(uint8_t code);

// Writes bytes as the UTF-8 of the characters the screen shows for them, to
// any byte sink: write takes a std::string_view and returns 0 or an error
// number. The pieces go through a buffer of its own, so nothing is allocated.
// Returns 0 or the first error.
// How many bytes from the start are printable ASCII (0x20 to 0x7E), looked at
// eight at a time: every line of a listing is asked.
inline size_t printable_ascii_prefix(std::string_view bytes) {
  constexpr uint64_t ONES = 0x0101010101010101u;
  constexpr uint64_t HIGH_BITS = 0x8080808080808080u;
  size_t plain = 0;
  for (; plain + 8 <= bytes.size(); plain += 8) {
    uint64_t word;
    std::memcpy(&word, bytes.data() + plain, 8);
    // A high bit per byte below 0x20, and per byte above 0x7E (0x7F and up);
    // a borrow or carry only ever spreads from a byte that is flagged itself.
    const uint64_t below_blank = (word - 0x20 * ONES) & ~word;
    const uint64_t above_tilde = (word + ONES) | word;
    if (((below_blank | above_tilde) & HIGH_BITS) != 0) break;
  }
  while (plain < bytes.size() && bytes[plain] >= 0x20 && bytes[plain] < 0x7F) ++plain;
  return plain;
}

template <class Write>
int write_cp437_as_utf8(std::string_view bytes, Write&& write) {
  // Printable ASCII is its own UTF-8, and most texts hold nothing else: they go out as they are.
  if (printable_ascii_prefix(bytes) == bytes.size()) return bytes.empty() ? 0 : write(bytes);
  char buffer[512];
  size_t used = 0;
  for (char byte : bytes) {
    std::string_view glyph = cp437_utf8(static_cast<uint8_t>(byte));
    if (used + glyph.size() > sizeof buffer) {
      if (int error = write(std::string_view(buffer, used)); error != 0) return error;
      used = 0;
    }
    std::memcpy(buffer + used, glyph.data(), glyph.size());
    used += glyph.size();
  }
  return used > 0 ? write(std::string_view(buffer, used)) : 0;
}

// For terminals without UTF-8: a printable ASCII character, taken from the
// DEC line-drawing set when line_drawing is set (frames, shades and a few symbols).
struct AsciiGlyph {
  char ch;
  bool line_drawing;
};
AsciiGlyph cp437_ascii(uint8_t code);

// The code that shows this character, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t ch);
