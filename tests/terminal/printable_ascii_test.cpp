// The printable ASCII prefix decides which texts go to the printer as they are.
#include <gtest/gtest.h>

#include <string>

#include "platform/cp437.h"

// Every byte value at every place of a text that spans two words and a tail:
// the prefix ends at the first byte outside 0x20..0x7E, and only there.
TEST(PrintableAscii, PrefixEndsAtTheFirstByteOutsideBlankToTilde) {
  for (int value = 0; value < 256; ++value) {
    const bool printable = value >= 0x20 && value < 0x7F;
    for (size_t at = 0; at < 19; ++at) {
      std::string text(19, 'a');
      text[at] = static_cast<char>(value);
      SCOPED_TRACE(testing::Message() << "byte " << value << " at " << at);
      EXPECT_EQ(printable_ascii_prefix(text), printable ? text.size() : at);
    }
  }
  EXPECT_EQ(printable_ascii_prefix(""), 0u);
  // The neighbours of the limits, side by side in one word.
  EXPECT_EQ(printable_ascii_prefix(std::string("\x20\x7E\x21\x7D\x20\x7E\x21\x7D\x1F", 9)), 8u);
  EXPECT_EQ(printable_ascii_prefix(std::string("\x20\x7E\x21\x7D\x20\x7E\x21\x7F", 8)), 7u);
  EXPECT_EQ(printable_ascii_prefix(std::string("\x20\x7E\x21\x7D\x20\x7E\xFF\x21", 8)), 6u);
}
