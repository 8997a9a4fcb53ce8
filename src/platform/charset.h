// Texts taken from a file (names, lyrics, markers) in a character set the user
// names, decoded to UTF-8 for output that is not the screen.
#pragma once

#include <iconv.h>

#include <string>
#include <string_view>

class CharsetDecoder {
 public:
  CharsetDecoder() = default;
  CharsetDecoder(const CharsetDecoder&) = delete;
  CharsetDecoder& operator=(const CharsetDecoder&) = delete;
  ~CharsetDecoder();

  // Decodes from then on from charset, any name iconv knows ("latin1",
  // "shift_jis", "utf-8", ...). Returns 0, or the error number when iconv does
  // not know it (EINVAL); the decoder then stays as it was.
  int open(std::string_view charset);

  // Appends the UTF-8 of bytes to out. Each call decodes a text of its own,
  // from the charset's initial state. A byte that does not decode becomes
  // U+FFFD, and so does a character cut off at the end. Control characters
  // (C0, DEL, C1) become the code page 437 glyph of their code, as the default
  // output shows them, so that no byte of a file reaches a terminal as a
  // control code; the caller writes its own line ends. Before open, bytes are
  // decoded as code page 437, exactly as write_cp437_as_utf8 writes them.
  // Nothing is allocated beyond out's growth.
  void append_utf8(std::string_view bytes, std::string& out);

 private:
  iconv_t converter_ = reinterpret_cast<iconv_t>(-1);
};
