#include "platform/cp437.h"

#include <gtest/gtest.h>

#include <string>

namespace {

char32_t decode_utf8(std::string_view s) {
  auto b = [&](size_t i) { return static_cast<char32_t>(static_cast<uint8_t>(s[i])); };
  if (s.size() == 1) return b(0);
  if (s.size() == 2) return ((b(0) & 0x1F) << 6) | (b(1) & 0x3F);
  return ((b(0) & 0x0F) << 12) | ((b(1) & 0x3F) << 6) | (b(2) & 0x3F);
}

}  // namespace

TEST(Cp437, NoCodeShowsAsAControlCharacter) {
  for (int code = 0; code < 256; ++code) {
    char32_t ch = cp437_unicode(static_cast<uint8_t>(code));
    EXPECT_FALSE(ch < 0x20 || (ch >= 0x7F && ch <= 0x9F)) << "code " << code;
    EXPECT_EQ(decode_utf8(cp437_utf8(static_cast<uint8_t>(code))), ch) << "code " << code;
    AsciiGlyph g = cp437_ascii(static_cast<uint8_t>(code));
    EXPECT_TRUE(g.ch >= 0x20 && g.ch < 0x7F) << "code " << code;
  }
}

TEST(Cp437, ThePcGlyphsOfTheControlCodesFramesAndBlocks) {
  struct Case {
    uint8_t code;
    char32_t ch;
  };
  const Case cases[] = {{0, U' '},   {1, U'☺'},   {7, U'•'},        {8, U'◘'},   {10, U'◙'},  {13, U'♪'},
                        {27, U'←'},  {31, U'▼'},  {127, U'⌂'},      {176, U'░'}, {179, U'│'}, {196, U'─'},
                        {201, U'╔'}, {205, U'═'}, {218, U'┌'},      {221, U'▌'}, {222, U'▐'}, {249, U'∙'},
                        {250, U'·'}, {254, U'■'}, {255, U'\u00A0'}, {130, U'é'}, {225, U'ß'}};
  for (const Case& c : cases) EXPECT_EQ(cp437_unicode(c.code), c.ch) << "code " << int(c.code);
}

TEST(Cp437, EveryGlyphLeadsBackToItsCode) {
  for (int code = 1; code < 256; ++code)
    EXPECT_EQ(cp437_from_unicode(cp437_unicode(static_cast<uint8_t>(code))), code) << "code " << code;
  EXPECT_EQ(cp437_from_unicode(U'€'), -1);
  EXPECT_EQ(cp437_from_unicode(U'β'), 225);
}

TEST(Cp437, WithoutUtf8FramesComeFromTheLineDrawingSet) {
  struct Case {
    uint8_t code;
    char ch;
    bool line_drawing;
  };
  const Case cases[] = {{201, 'l', true},  {187, 'k', true},  {200, 'm', true},  {188, 'j', true}, {205, 'q', true},
                        {186, 'x', true},  {218, 'l', true},  {196, 'q', true},  {197, 'n', true}, {176, 'a', true},
                        {221, 'x', true},  {'q', 'q', false}, {130, 'e', false}, {1, 'o', false},  {250, '~', true},
                        {219, '#', false}, {'~', '~', false}};
  for (const Case& c : cases) {
    AsciiGlyph g = cp437_ascii(c.code);
    EXPECT_EQ(g.ch, c.ch) << "code " << int(c.code);
    EXPECT_EQ(g.line_drawing, c.line_drawing) << "code " << int(c.code);
  }
}
