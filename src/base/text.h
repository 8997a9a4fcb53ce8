// A text of at most 255 code page 437 characters, kept in place: no text
// operation ever allocates, so texts can be built per event on the hot paths.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

constexpr int TEXT_CAPACITY = 255;

// "   0" to " 999", right-aligned in 4 places one after another, for writing
// small numbers without dividing: the last n characters of a number's 4 are
// the number in n places, when n is at least its digit count.
struct PaddedNumberTable {
  char chars[1000 * 4 + 4];  // 4 more, so that 4 bytes can be read from any entry's last place
  constexpr PaddedNumberTable() : chars() {
    for (int v = 0; v < 1000; ++v) {
      char* entry = chars + v * 4;
      entry[0] = ' ';
      entry[1] = v >= 100 ? static_cast<char>('0' + v / 100) : ' ';
      entry[2] = v >= 10 ? static_cast<char>('0' + v / 10 % 10) : ' ';
      entry[3] = static_cast<char>('0' + v % 10);
    }
  }
};
inline constexpr PaddedNumberTable PADDED_NUMBERS;

// "000" to "999", for the last three digits of larger numbers.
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
  // The first n characters of a piece of N, copied as one: a short text
  // from a table copies faster whole than by its own length.
  template <size_t N>
  Text& add_piece(const char (&piece)[N], int n) {
    if (length + N > TEXT_CAPACITY) return add(std::string_view(piece, static_cast<size_t>(n)));
    std::memcpy(chars + length, piece, N);
    length = static_cast<uint8_t>(length + n);
    return *this;
  }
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
    if (value >= 1000 && value < 1000000) return add_thousands(static_cast<int>(value), width);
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
  // Most numbers of a listing have one to three digits in at most 4 places:
  // they are copied from a table as one 4-byte piece, of which the places
  // taken count (the rest lies beyond the length and is never read).
  [[gnu::always_inline]] Text& add_small_number(int value, int width) {
    const int n = value < 10 ? 1 : value < 100 ? 2 : 3;
    const int places = width > n ? width : n;
    if (places > 4 || length + 4 > TEXT_CAPACITY) return add_padded_number(value, width, n);
    std::memcpy(chars + length, PADDED_NUMBERS.chars + value * 4 + 4 - places, 4);
    length = static_cast<uint8_t>(length + places);
    return *this;
  }
  // 1000 to 999999, the measure numbers of long pieces: two table pieces.
  Text& add_thousands(int value, int width) {
    const int high = value / 1000;
    const int high_digits = high < 10 ? 1 : high < 100 ? 2 : 3;
    const int n = high_digits + 3;
    const int pad = width > n ? width - n : 0;
    if (length + pad + n > TEXT_CAPACITY) return add_number_cut(value, width);
    char* out = chars + length;
    for (int i = 0; i < pad; ++i) *out++ = ' ';
    // 4 bytes for the 1 to 3 leading digits: the low three overwrite the rest.
    std::memcpy(out, PADDED_NUMBERS.chars + high * 4 + 4 - high_digits, 4);
    out += high_digits;
    std::memcpy(out, THREE_DIGITS.digits[value % 1000], 3);
    length = static_cast<uint8_t>(out + 3 - chars);
    return *this;
  }
  Text& add_padded_number(int value, int width, int n) {
    const int pad = width > n ? width - n : 0;
    if (length + pad + n > TEXT_CAPACITY) return add_number_cut(value, width);
    char* out = chars + length;
    for (int i = 0; i < pad; ++i) *out++ = ' ';
    std::memcpy(out, PADDED_NUMBERS.chars + value * 4 + 4 - n, static_cast<size_t>(n));
    length = static_cast<uint8_t>(out + n - chars);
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
