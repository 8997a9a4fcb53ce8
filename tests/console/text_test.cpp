#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>

namespace {

struct NumberCase {
  int64_t value;
  int width;
  const char* text;
};

TEST(TextNumbers, RightAlignedInTheirWidth) {
  const NumberCase cases[] = {
      {0, 0, "0"},
      {5, 3, "  5"},
      {42, 1, "42"},
      {999, 5, "  999"},
      {1000, 5, " 1000"},
      {7, 4, "   7"},
      {96, 2, "96"},
      {12345, 2, "12345"},  // wider than its field: its own width
      {-5, 3, " -5"},
      {-1000, 0, "-1000"},
      {std::numeric_limits<int64_t>::min(), 0, "-9223372036854775808"},
      {std::numeric_limits<int64_t>::max(), 21, "  9223372036854775807"},
  };
  for (const NumberCase& c : cases) {
    Text t("[");
    t.add_number(c.value, c.width).add("]");
    EXPECT_EQ(t.str(), std::string("[") + c.text + "]") << c.value << " in " << c.width;
  }
}

TEST(TextNumbers, ANumberAtTheCapacityIsCutThere) {
  Text t;
  t.add_chars('x', TEXT_CAPACITY - 5);
  t.add_number(123456, 8);
  EXPECT_EQ(t.length, TEXT_CAPACITY);
  EXPECT_EQ(t.str().substr(TEXT_CAPACITY - 5), "  123");
  t.add_number(9);
  EXPECT_EQ(t.length, TEXT_CAPACITY);
}

// The table paths against the plain rendering: every small number in every
// width that a table piece serves or passes on, and at every length near the
// capacity, where a number is cut to the characters that fit.
TEST(TextNumbers, TablePiecesGiveThePlainDigitsAndAreCutAtTheCapacity) {
  auto plain = [](int64_t value, int width) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%*lld", width, static_cast<long long>(value));
    return std::string(buffer);
  };
  for (int64_t value = 0; value < 1100000; value += value < 20000 ? 1 : 7) {
    for (int width = 0; width <= 7; ++width) {
      Text t("ab");
      t.add_number(value, width);
      ASSERT_EQ(t.str(), "ab" + plain(value, width)) << value << " in " << width;
    }
  }
  for (int64_t value : {5, 42, 123, 4567, 123456, 9999999}) {
    for (int width : {0, 2, 4, 8}) {
      for (int before = TEXT_CAPACITY - 10; before <= TEXT_CAPACITY; ++before) {
        Text t;
        t.add_chars('x', before);
        t.add_number(value, width);
        const std::string expected = (std::string(static_cast<size_t>(before), 'x') + plain(value, width))
                                         .substr(0, static_cast<size_t>(TEXT_CAPACITY));
        ASSERT_EQ(t.str(), expected) << value << " in " << width << " after " << before;
      }
    }
  }
}

}  // namespace
