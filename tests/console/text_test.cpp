#include "base/text.h"

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace
