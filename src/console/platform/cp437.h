// The glyphs of code page 437, the PC text screen's character set, in both
// directions: what a terminal shows for each code, and which code a typed
// character stands for.
#pragma once

#include <cstdint>
#include <string_view>

// The Unicode character shown for a code. Codes 1 to 31 and 127 show their PC
// glyphs (never control codes), code 0 a blank and 255 a no-break space.
char32_t cp437_unicode(uint8_t code);

// The UTF-8 bytes of that character.
std::string_view cp437_utf8(uint8_t code);

// For terminals without UTF-8: a printable ASCII character, taken from the
// DEC line-drawing set when line_drawing is set (frames, shades and a few symbols).
struct AsciiGlyph {
  char ch;
  bool line_drawing;
};
AsciiGlyph cp437_ascii(uint8_t code);

// The code that shows this character, or -1 when code page 437 has none.
int cp437_from_unicode(char32_t ch);
