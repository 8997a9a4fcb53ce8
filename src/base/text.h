// A text of at most 255 code page 437 characters, kept in place: no text
// operation ever allocates, so texts can be built per event on the hot paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

constexpr int TEXT_CAPACITY = 255;

// "000" to "999", for writing small numbers without dividing.
struct ThreeDigitTable {
  char digits[1000][3];
  constexpr ThreeDigitTable() : digits() {
    for (int v = 0; v < 1000; ++v) {
      digits[v][0] = static_cast<char>('0' + v / 100);
      digits[v][1] = static_cast<char>('0' + v / 10 % 10);
      digits[v][2] = static_cast<char>('0' + v % 10);
    }
  }
};
inline constexpr ThreeDigitTable THREE_DIGITS;

struct Text {
  uint8_t length = 0;
  // Only the first length characters are ever read, so the rest stays as it is:
  // texts are made and copied per event, and neither zeroes nor copies 256 bytes.
  char chars[TEXT_CAPACITY + 1];

  Text() {}                             // NOLINT: the characters beyond length are left unset on purpose
  Text(std::string_view s) { add(s); }  // NOLINT: texts are built from literals everywhere
  Text(const Text& other) : length(other.length) { std::memcpy(chars, other.chars, length); }
  Text& operator=(const Text& other) {
    length = other.length;
    std::memmove(chars, other.chars, length);
    return *this;
  }

  std::string_view view() const { return {chars, length}; }
  std::string str() const { return std::string(view()); }
  bool empty() const { return length == 0; }
  uint8_t at(int i) const { return static_cast<uint8_t>(chars[i]); }
  void clear() { length = 0; }

  // Appends are cut silently at the capacity, as every field of the program is.
  Text& add(std::string_view s) {
    size_t room = static_cast<size_t>(TEXT_CAPACITY - length);
    size_t n = s.size() < room ? s.size() : room;
    std::memcpy(chars + length, s.data(), n);
    length = static_cast<uint8_t>(length + n);
    return *this;
  }
  // A literal's length is known where it is written: its copy needs no
  // strlen and compiles to a few moves, which matters on the per-event paths.
  template <size_t N>
  Text& add(const char (&literal)[N]) {
    constexpr size_t n = N - 1;
    if (n > static_cast<size_t>(TEXT_CAPACITY - length)) return add(std::string_view(literal, n));
    std::memcpy(chars + length, literal, n);
    length = static_cast<uint8_t>(length + n);
    return *this;
  }
  Text& add(const Text& t) { return add(t.view()); }
  Text& add_char(uint8_t c) {
    if (length < TEXT_CAPACITY) chars[length++] = static_cast<char>(c);
    return *this;
  }
  Text& add_chars(uint8_t c, int count) {
    for (int i = 0; i < count; ++i) add_char(c);
    return *this;
  }
  // A decimal number right-aligned in width places; a wider number takes its own width.
  // Numbers are written per event: the digits go straight into place.
  [[gnu::always_inline]] Text& add_number(int64_t value, int width = 0) {
    if (value >= 0 && value < 1000) return add_small_number(static_cast<int>(value), width);
    return add_large_number(value, width);
  }
  Text& add_large_number(int64_t value, int width) {
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    int n = value < 0 ? 2 : 1;
    for (uint64_t rest = magnitude; rest >= 10; rest /= 10) ++n;
    int pad = width > n ? width - n : 0;
    if (length + pad + n > TEXT_CAPACITY) return add_number_cut(value, width);
    char* out = chars + length;
    for (int i = 0; i < pad; ++i) *out++ = ' ';
    char* end = out + n;
    char* digit = end;
    do {
      *--digit = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) *--digit = '-';
    length = static_cast<uint8_t>(end - chars);
    return *this;
  }
  // Most numbers of a listing have one to three digits: they are copied from a table.
  [[gnu::always_inline]] Text& add_small_number(int value, int width) {
    const int n = value < 10 ? 1 : value < 100 ? 2 : 3;
    const int pad = width > n ? width - n : 0;
    if (length + pad + n > TEXT_CAPACITY) return add_number_cut(value, width);
    char* out = chars + length;
    for (int i = 0; i < pad; ++i) *out++ = ' ';
    const char* digits = THREE_DIGITS.digits[value];
    if (n == 3) *out++ = digits[0];
    if (n >= 2) *out++ = digits[1];
    *out++ = digits[2];
    length = static_cast<uint8_t>(out - chars);
    return *this;
  }
  // A number that does not fit: as many of its characters as there is room for.
  Text& add_number_cut(int64_t value, int width) {
    char digits[24];
    int n = 0;
    uint64_t magnitude = value < 0 ? static_cast<uint64_t>(-(value + 1)) + 1 : static_cast<uint64_t>(value);
    do {
      digits[n++] = static_cast<char>('0' + magnitude % 10);
      magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0) digits[n++] = '-';
    for (int pad = width - n; pad > 0; --pad) add_char(' ');
    while (n > 0) add_char(static_cast<uint8_t>(digits[--n]));
    return *this;
  }
  // Keeps at most n characters.
  Text& cut(int n) {
    if (n < length) length = static_cast<uint8_t>(n < 0 ? 0 : n);
    return *this;
  }

  bool operator==(const Text& other) const { return view() == other.view(); }
  bool operator==(std::string_view other) const { return view() == other; }
};

// The decimal form of a number in width places, as a text of its own.
inline Text number_text(int64_t value, int width = 0) {
  Text t;
  t.add_number(value, width);
  return t;
}

// Two upper-case hexadecimal digits.
inline Text hex_byte(uint8_t value) {
  constexpr char HEX_DIGITS[] = "0123456789ABCDEF";
  Text t;
  t.add_char(static_cast<uint8_t>(HEX_DIGITS[value / 16]));
  t.add_char(static_cast<uint8_t>(HEX_DIGITS[value % 16]));
  return t;
}
