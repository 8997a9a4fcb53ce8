// File names as messages show them, quoted as the GNU tools quote them for a
// shell: 'my song.mid', and $'\033' escapes for control bytes, line ends and
// bytes that are no UTF-8. No name can then move the cursor, set a title or
// start a line of its own, and the shown form pasted into a shell gives the
// name back byte for byte.
#pragma once

#include <string>
#include <string_view>

#include "base/utf8.h"

namespace quoting_detail {

// Whether the byte sequence of a character must be shown as escapes: the C0
// and C1 controls, DEL, and every byte that is no UTF-8.
inline bool escaped(std::string_view character) {
  auto c = static_cast<unsigned char>(character[0]);
  if (c < 0x20 || c == 0x7F) return true;
  // A byte of 0x80 or more standing alone is no UTF-8.
  if (c >= 0x80 && character.size() == 1) return true;
  // U+0080 to U+009F, which some terminals take as controls.
  return c == 0xC2 && character.size() == 2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

// Characters that a shell would take for its own: a name holding one is quoted.
inline bool special_to_shell(char c, size_t index, size_t size, bool colon) {
  constexpr std::string_view ANYWHERE = " !\"$&'()*;<=>?[\\^`|";
  if (ANYWHERE.find(c) != std::string_view::npos) return true;
  if (c == '#' || c == '~') return index == 0;
  if (c == '{' || c == '}') return size == 1;
  return c == ':' && colon;
}

// The characters of name, each whole: a UTF-8 sequence, or a single byte that is none.
template <class Visit>
void for_each_character(std::string_view name, Visit&& visit) {
  for (size_t i = 0; i < name.size();) {
    size_t length = utf8_sequence_length(name.substr(i));
    if (length == 0) length = 1;
    visit(name.substr(i, length), i);
    i += length;
  }
}

inline void append_escape(unsigned char c, std::string& out) {
  static constexpr char LETTERS[] = "abtnvfr";  // \a (7) to \r (13)
  out += '\\';
  if (c >= 7 && c <= 13) {
    out += LETTERS[c - 7];
    return;
  }
  out += static_cast<char>('0' + (c >> 6));
  out += static_cast<char>('0' + ((c >> 3) & 7));
  out += static_cast<char>('0' + (c & 7));
}

inline std::string quote(std::string_view name, bool always, bool colon) {
  bool needs_quotes = always || name.empty();
  bool needs_escapes = false;
  bool has_single_quote = false;
  bool special_in_double_quotes = false;
  for_each_character(name, [&](std::string_view character, size_t index) {
    if (escaped(character)) needs_escapes = true;
    if (character.size() == 1 && special_to_shell(character[0], index, name.size(), colon)) needs_quotes = true;
    if (character == "'") has_single_quote = true;
    if (character.find_first_of("$`\\\"!") != std::string_view::npos) special_in_double_quotes = true;
  });
  if (!needs_quotes && !needs_escapes) return std::string(name);
  if (!needs_escapes && has_single_quote && !special_in_double_quotes) return "\"" + std::string(name) + "\"";
  if (!needs_escapes && !has_single_quote) return "'" + std::string(name) + "'";

  // Runs of plain characters in '...', runs of escapes in $'...', one after the other.
  enum class Open { none, plain, escapes };
  Open open = Open::none;
  std::string out;
  auto enter = [&](Open wanted) {
    if (open == wanted) return;
    // As the GNU tools do, a name that starts with an escape starts with an empty ''.
    if (out.empty() && wanted == Open::escapes) out += "''";
    if (open != Open::none) out += '\'';
    out += wanted == Open::escapes ? "$'" : "'";
    open = wanted;
  };
  for_each_character(name, [&](std::string_view character, size_t) {
    if (escaped(character)) {
      enter(Open::escapes);
      for (char c : character) append_escape(static_cast<unsigned char>(c), out);
    } else if (character == "'") {
      if (open == Open::escapes) {
        out += "\\'";
      } else {
        enter(Open::plain);
        out += "'\\''";
      }
    } else {
      enter(Open::plain);
      out += character;
    }
  });
  out += '\'';
  return out;
}

}  // namespace quoting_detail

// Always in quotes, for a name inside a sentence: "cannot read 'a.mid'".
inline std::string quoted_name(std::string_view name) { return quoting_detail::quote(name, true, false); }

// In quotes only when the name needs them, for the name that starts a line
// such as "a.mid: converted ...": a colon in it is quoted too, so that the
// line's own colon stays the first one outside quotes.
inline std::string shown_name(std::string_view name) { return quoting_detail::quote(name, false, true); }
