#include "platform/charset.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "platform/cp437.h"

namespace {

std::string decode(CharsetDecoder& decoder, std::string_view bytes) {
  std::string out;
  decoder.append_utf8(bytes, out);
  return out;
}

std::string as_cp437(std::string_view bytes) {
  std::string out;
  write_cp437_as_utf8(bytes, [&](std::string_view glyphs) {
    out += glyphs;
    return 0;
  });
  return out;
}

bool holds_a_control_code(std::string_view utf8) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<unsigned char>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) return true;
    if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<unsigned char>(utf8[i + 1]) < 0xA0) return true;
  }
  return false;
}

}  // namespace

TEST(CharsetDecoder, DecodesTextsOfTheNamedCharset) {
  struct Case {
    const char* charset;
    std::string_view bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {"latin1", "Caf\xE9 \xFC\xDF\xA0!", "Café üß\u00A0!"},
      {"ISO-8859-15", "\xA4 5", "€ 5"},
      {"shift_jis", "\x93\xFA\x96\x7B\x8C\xEA \xB1\xB2", "日本語 ｱｲ"},
      {"utf-8", "Gr\xC3\xBC\xC3\x9F", "Grüß"},
      {"UTF-16LE", std::string_view("A\0\xAC\x20", 4), "A€"},
      {"cp1252", "\x80\x93x\x94", "€“x”"},
      // Invalid sequences: one replacement per byte that starts no character.
      {"utf-8",
       "a\xFF"
       "b",
       "a\uFFFDb"},
      {"utf-8", "a\xC3(b", "a\uFFFD(b"},
      {"utf-8", "\x80\x80z", "\uFFFD\uFFFDz"},
      // A character cut off at the end of the text.
      {"utf-8", "ab\xE6\x97", "ab\uFFFD"},
      {"shift_jis", "x\x93", "x\uFFFD"},
      {"utf-8", "", ""},
  };
  for (const Case& c : cases) {
    CharsetDecoder decoder;
    ASSERT_EQ(decoder.open(c.charset), 0) << c.charset;
    EXPECT_EQ(decode(decoder, c.bytes), c.utf8) << c.charset << " " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(CharsetDecoder, ControlCharactersShowAsTheirGlyphs) {
  struct Case {
    const char* charset;
    std::string_view bytes;
    const char* utf8;
  };
  const Case cases[] = {
      {"latin1", std::string_view("\x07\x08\x0A\x0D\x1B\x7F\x00", 7), "•◘◙♪←⌂ "},
      {"latin1", "\x85\x9B\x9F", "à¢ƒ"},  // C1: the glyphs of codes 0x85, 0x9B and 0x9F
      {"utf-8", "\x1B[2J\r\n", "←[2J♪◙"},
      {"utf-8",
       "\xC2\x9B"
       "1m",
       "¢1m"},
      {"UTF-16LE", std::string_view("\x1B\0\x85\0", 4), "←à"},
      {"shift_jis", "\x93\xFA\x09\x96\x7B", "日○本"},
  };
  for (const Case& c : cases) {
    CharsetDecoder decoder;
    ASSERT_EQ(decoder.open(c.charset), 0) << c.charset;
    EXPECT_EQ(decode(decoder, c.bytes), c.utf8) << c.charset << " " << testing::PrintToString(std::string(c.bytes));
  }
}

TEST(CharsetDecoder, NoByteOfAnyTextReachesTheOutputAsAControlCode) {
  std::string every_byte;
  for (int code = 0; code < 256; ++code) every_byte += static_cast<char>(code);
  for (const char* charset : {"latin1", "cp1252", "utf-8", "shift_jis", "UTF-16LE"}) {
    CharsetDecoder decoder;
    ASSERT_EQ(decoder.open(charset), 0) << charset;
    EXPECT_FALSE(holds_a_control_code(decode(decoder, every_byte))) << charset;
  }
  // Code page 437 through iconv shows every byte as the default output does.
  CharsetDecoder decoder;
  ASSERT_EQ(decoder.open("CP437"), 0);
  EXPECT_EQ(decode(decoder, every_byte), as_cp437(every_byte));
}

TEST(CharsetDecoder, WithoutACharsetBytesShowAsCodePage437) {
  CharsetDecoder decoder;
  const std::string_view bytes("Caf\x82 \x07\x0D\xFF\x00", 9);
  EXPECT_EQ(decode(decoder, bytes), as_cp437(bytes));
  EXPECT_EQ(decode(decoder, "Caf\x82"), "Café");
}

TEST(CharsetDecoder, AnUnknownCharsetIsRefusedAndTheDecoderKeepsItsOwn) {
  CharsetDecoder decoder;
  EXPECT_EQ(decoder.open("no-such-charset"), EINVAL);
  EXPECT_EQ(decode(decoder, "\x82"), "é");  // still code page 437
  ASSERT_EQ(decoder.open("latin1"), 0);
  ASSERT_EQ(decoder.open("latin1"), 0);
  EXPECT_EQ(decoder.open("latin-99"), EINVAL);
  EXPECT_EQ(decode(decoder, "\xE9"), "é");  // still latin1
}

TEST(CharsetDecoder, AppendsAndStartsEachTextAfresh) {
  CharsetDecoder decoder;
  ASSERT_EQ(decoder.open("ISO-2022-JP"), 0);
  std::string out = "> ";
  // The first text ends in the shift state of two-byte characters; the next starts in ASCII.
  decoder.append_utf8("\x1B$BF|", out);
  decoder.append_utf8("F|", out);
  EXPECT_EQ(out, "> 日F|");
  ASSERT_EQ(decoder.open("utf-8"), 0);
  // A character cut off at the end of one text does not join the next.
  out.clear();
  decoder.append_utf8("\xE6\x97", out);
  decoder.append_utf8("\xA5", out);
  EXPECT_EQ(out, "\uFFFD\uFFFD");
}

TEST(CharsetDecoder, ALongTextDecodesWhole) {
  CharsetDecoder decoder;
  ASSERT_EQ(decoder.open("shift_jis"), 0);
  std::string bytes, expected;
  for (int i = 0; i < 700; ++i) {
    bytes += i % 7 == 0 ? "\x0D" : "\x93\xFA";
    expected += i % 7 == 0 ? "♪" : "日";
  }
  bytes += "\xFF.";
  expected += "\uFFFD.";
  EXPECT_EQ(decode(decoder, bytes), expected);
}
