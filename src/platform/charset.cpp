#include "platform/charset.h"

#include <cerrno>
#include <cstdint>

#include "platform/cp437.h"

namespace {

const iconv_t NO_CONVERTER = reinterpret_cast<iconv_t>(-1);
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Appends decoded UTF-8 with every control character as its glyph. The text is
// whole characters of valid UTF-8 (iconv writes no partial character), so C0
// and DEL are single bytes and C1 is 0xC2 followed by 0x80-0x9F.
void append_without_controls(std::string_view utf8, std::string& out) {
  for (size_t i = 0; i < utf8.size(); ++i) {
    auto byte = static_cast<uint8_t>(utf8[i]);
    if (byte < 0x20 || byte == 0x7F) {
      out += cp437_utf8(byte);
    } else if (byte == 0xC2 && i + 1 < utf8.size() && static_cast<uint8_t>(utf8[i + 1]) < 0xA0) {
      out += cp437_utf8(static_cast<uint8_t>(utf8[i + 1]));
      ++i;
    } else {
      out += utf8[i];
    }
  }
}

}  // namespace

CharsetDecoder::~CharsetDecoder() {
  if (converter_ != NO_CONVERTER) iconv_close(converter_);
}

int CharsetDecoder::open(std::string_view charset) {
  iconv_t converter = iconv_open("UTF-8", std::string(charset).c_str());
  if (converter == NO_CONVERTER) return errno;
  if (converter_ != NO_CONVERTER) iconv_close(converter_);
  converter_ = converter;
  return 0;
}

void CharsetDecoder::append_utf8(std::string_view bytes, std::string& out) {
  if (converter_ == NO_CONVERTER) {
    write_cp437_as_utf8(bytes, [&](std::string_view glyphs) {
      out += glyphs;
      return 0;
    });
    return;
  }
  char buffer[512];
  // iconv takes the input through a pointer to non-const but never writes through it.
  char* in = const_cast<char*>(bytes.data());
  size_t in_left = bytes.size();
  while (in_left > 0) {
    char* decoded = buffer;
    size_t room = sizeof buffer;
    int error = iconv(converter_, &in, &in_left, &decoded, &room) == static_cast<size_t>(-1) ? errno : 0;
    append_without_controls(std::string_view(buffer, static_cast<size_t>(decoded - buffer)), out);
    if (error == 0 || error == E2BIG) continue;
    out += REPLACEMENT;
    if (error == EINVAL) break;  // the text ends inside a character
    // A byte that starts no character: on with the next one.
    ++in;
    --in_left;
  }
  // Back to the initial shift state, so that the next text starts afresh; a
  // charset that holds back a character until it sees the next one gives it now.
  char* decoded = buffer;
  size_t room = sizeof buffer;
  iconv(converter_, nullptr, nullptr, &decoded, &room);
  append_without_controls(std::string_view(buffer, static_cast<size_t>(decoded - buffer)), out);
}
