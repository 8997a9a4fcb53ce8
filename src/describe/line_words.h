// A listing line written in place into room the caller holds: the event
// lines' words go straight where they are printed. Unlike Text it checks no
// capacity; the caller gives LINE_WORDS_ROOM bytes, more than any event line
// of the listing's own words takes with the pieces copied whole.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

#include "base/text.h"

constexpr size_t LINE_WORDS_ROOM = 128;

struct LineWords {
  char* end;

  LineWords& add(std::string_view s) {
    std::memcpy(end, s.data(), s.size());
    end += s.size();
    return *this;
  }
  template <size_t N>
  [[gnu::always_inline]] LineWords& add(const char (&literal)[N]) {
    std::memcpy(end, literal, N - 1);
    end += N - 1;
    return *this;
  }
  LineWords& add(const Text& t) { return add(t.view()); }
  template <size_t N>
  [[gnu::always_inline]] LineWords& add_piece(const char (&piece)[N], int n) {
    std::memcpy(end, piece, N);
    end += n;
    return *this;
  }
  // The same digits as Text::add_number: small numbers from its table, others through a text.
  [[gnu::always_inline]] LineWords& add_number(int64_t value, int width = 0) {
    if (value >= 0 && value < 1000) {
      const int n = value < 10 ? 1 : value < 100 ? 2 : 3;
      const int places = width > n ? width : n;
      if (places <= 4) {
        std::memcpy(end, PADDED_NUMBERS.chars + value * 4 + 4 - places, 4);
        end += places;
        return *this;
      }
    }
    end = add_number_text(end, value, width);
    return *this;
  }
  // Out of line, given the end and not the words: their end stays in a register around the call.
  [[gnu::noinline]] static char* add_number_text(char* end, int64_t value, int width) {
    Text t;
    t.add_number(value, width);
    std::memcpy(end, t.view().data(), t.view().size());
    return end + t.view().size();
  }
  std::string_view view_from(const char* start) const { return {start, static_cast<size_t>(end - start)}; }
};
