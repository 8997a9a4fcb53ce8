// The sung words of a song with their times: its Lyric events, or for a
// karaoke file without them its Text events, whose lines starting with "@"
// are headers (@T title, @L language, @K version, @I information). A
// syllable's line breaks are kept: CR, LF or CR LF end a line, and so does a
// "/" before it; a "\" before it or an empty line starts a verse. Texts stay
// bytes here, in the character set that is_shift_jis_text and friends guess.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "song/song.h"

enum class WordsSource { none, lyric_events, karaoke_text };

struct Syllable {
  int64_t tick = 0;
  double seconds = 0;
  MeasurePosition position;
  std::string bytes;       // without its line breaks and break marks
  bool new_line = false;   // a line of the song starts with it
  bool new_verse = false;  // and a verse too
};

struct KaraokeHeader {
  char code = 'T';  // the letter after "@"
  std::string bytes;
};

struct SongWords {
  WordsSource source = WordsSource::none;
  std::vector<KaraokeHeader> headers;
  std::vector<Syllable> syllables;  // one for each event
};

SongWords song_words(const Song& song);

// A line of the song: its syllables joined, at its first syllable's time.
struct WordLine {
  double seconds = 0;
  int64_t tick = 0;
  std::string bytes;
  bool new_verse = false;
};
std::vector<WordLine> word_lines(const SongWords& words);

// "title", "language", "version", "information", or "" for a letter of no known header.
const char* karaoke_header_name(char code);

enum class TextCharset { utf8, shift_jis, windows_1252 };
// Valid UTF-8 is UTF-8; text that is whole Shift_JIS with kana in it is
// Shift_JIS; anything else is Windows-1252.
TextCharset guess_text_charset(const SongWords& words);
bool is_utf8_text(std::string_view bytes);
// Whole Shift_JIS characters, with at least one full-width kana among them.
bool is_shift_jis_text(std::string_view bytes);
// "UTF-8", "Shift_JIS", "Windows-1252"
const char* charset_label(TextCharset charset);
// The name iconv decodes it by: Shift_JIS as Windows reads it, for the
// backslash and tilde of its ASCII half.
const char* charset_iconv_name(TextCharset charset);
