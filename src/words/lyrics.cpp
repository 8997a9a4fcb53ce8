/*
 * Turns a song's timed text events into syllables, the syllables into lines, and guesses the
 * character set of their bytes. song_words picks one event type as the source, then sends each
 * event through split_syllable, which hands on the break still owed from one event to the next.
 * word_lines joins the result by the break flags set there. The charset guess works on the same
 * SongWords, since nothing here converts the bytes.
 */
#include "words/lyrics.h"

#include "base/utf8.h"

namespace {

// Ordered from weakest to strongest: stronger compares the values with >.
enum class Break { none, line, verse };

Break stronger(Break a, Break b) { return a > b ? a : b; }

// Splits a syllable at its break marks into the pieces of text between them,
// calling piece(text, break before it). before is the break still owed from
// the syllables before; it comes back as the break owed after this one.
template <class Piece>
void split_syllable(std::string_view bytes, Break& before, Piece&& piece) {
  // Only the first byte can be a mark; a slash or backslash further on is text.
  if (!bytes.empty() && bytes.front() == '\\') {
    before = Break::verse;
    bytes.remove_prefix(1);
  } else if (!bytes.empty() && bytes.front() == '/') {
    before = stronger(before, Break::line);
    bytes.remove_prefix(1);
  }
  size_t start = 0;
  // The end of the bytes counts as a stop too, so a last piece without a line end is still handed
  // over.
  for (size_t i = 0; i <= bytes.size(); ++i) {
    if (i < bytes.size() && bytes[i] != '\r' && bytes[i] != '\n') continue;
    if (i > start) {
      piece(bytes.substr(start, i - start), before);
      before = Break::none;
    }
    if (i == bytes.size()) break;
    // CR LF is one line end; a line end with nothing since the last one leaves an empty line, a verse's end.
    if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    // A break already owed, even from an earlier event, makes this one a verse: after "la" CR LF
    // CR LF the owed break goes from none to line to verse, and the next event's text gets it.
    before = before == Break::none ? Break::line : Break::verse;
    start = i + 1;
  }
}

bool is_header(const SongText& text) { return text.type == META_TEXT && !text.bytes.empty() && text.bytes[0] == '@'; }

}  // namespace

SongWords song_words(const Song& song) {
  SongWords words;
  bool any_lyric = false;
  bool any_header = false;
  for (const SongText& text : song.texts) {
    any_lyric = any_lyric || text.type == META_LYRIC;
    if (is_header(text)) {
      any_header = true;
      // A lone "@" gets the code ' ' and empty bytes; the min keeps substr from throwing on it.
      words.headers.push_back(
          {text.bytes.size() > 1 ? text.bytes[1] : ' ', text.bytes.substr(std::min<size_t>(2, text.bytes.size()))});
    }
  }
  // Text events count as words only if a header is among them; Lyric events win over both, and the
  // headers are kept all the same.
  words.source = any_lyric ? WordsSource::lyric_events : any_header ? WordsSource::karaoke_text : WordsSource::none;
  if (words.source == WordsSource::none) return words;
  const uint8_t type = any_lyric ? META_LYRIC : META_TEXT;
  // Outlives the loop's rounds: an event holding only a line end adds an empty syllable, and its
  // break falls to the next one with text.
  Break owed = Break::none;
  for (const SongText& text : song.texts) {
    if (text.type != type || is_header(text)) continue;
    Syllable syllable;
    syllable.tick = text.tick;
    syllable.seconds = song_seconds(song, text.tick);
    syllable.position = song_position(song, text.tick);
    bool first_piece = true;
    split_syllable(text.bytes, owed, [&](std::string_view piece, Break before) {
      if (first_piece) {
        syllable.new_line = before != Break::none;
        syllable.new_verse = before == Break::verse;
      } else {
        syllable.bytes += ' ';  // a break within a syllable: its parts stay apart
      }
      syllable.bytes += piece;
      first_piece = false;
    });
    if (words.syllables.empty()) {
      syllable.new_line = false;
      syllable.new_verse = false;
    }
    words.syllables.push_back(std::move(syllable));
  }
  return words;
}

std::vector<WordLine> word_lines(const SongWords& words) {
  std::vector<WordLine> lines;
  for (const Syllable& syllable : words.syllables) {
    // An empty syllable must not open a line, or the line would take its time instead of the first
    // sung one's.
    if (syllable.bytes.empty()) continue;
    if (lines.empty() || syllable.new_line) {
      lines.push_back({syllable.seconds, syllable.tick, "", syllable.new_verse && !lines.empty()});
    }
    lines.back().bytes += syllable.bytes;
  }
  // Spaces at a line's ends say nothing.
  for (WordLine& line : lines) {
    size_t first = line.bytes.find_first_not_of(' ');
    size_t last = line.bytes.find_last_not_of(' ');
    // Trimmed only after joining, as spaces between syllables part the words. A line of blanks has
    // no first character and becomes empty.
    line.bytes = first == std::string::npos ? "" : line.bytes.substr(first, last - first + 1);
  }
  return lines;
}

const char* karaoke_header_name(char code) {
  switch (code) {
    case 'T':
      return "title";
    case 'L':
      return "language";
    case 'K':
    case 'V':
      return "version";
    case 'I':
      return "information";
    default:
      return "";
  }
}

bool is_utf8_text(std::string_view bytes) {
  for (size_t i = 0; i < bytes.size();) {
    const size_t length = utf8_sequence_length(bytes.substr(i));
    if (length == 0) return false;
    i += length;
  }
  return true;
}

bool is_shift_jis_text(std::string_view bytes) {
  bool kana = false;
  for (size_t i = 0; i < bytes.size(); ++i) {
    const auto lead = static_cast<uint8_t>(bytes[i]);
    if (lead < 0x80 || (lead >= 0xA1 && lead <= 0xDF)) continue;  // ASCII and half-width katakana
    const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
    if (!double_byte || i + 1 >= bytes.size()) return false;
    // Steps over the trail byte, so that it isn't taken for a lead byte next.
    const auto trail = static_cast<uint8_t>(bytes[++i]);
    if (trail < 0x40 || trail == 0x7F || trail > 0xFC) return false;
    // Hiragana, katakana and the prolonged sound mark: Japanese words hold some.
    if ((lead == 0x82 && trail >= 0x9F && trail <= 0xF1) || (lead == 0x83 && trail <= 0x96) ||
        (lead == 0x81 && trail == 0x5B))
      kana = true;
  }
  // Valid pairs alone prove little: the Windows-1252 bytes E9 72 ("ér") pass as lead and trail,
  // but hold no kana.
  return kana;
}

TextCharset guess_text_charset(const SongWords& words) {
  std::string all;
  for (const KaraokeHeader& header : words.headers) all += header.bytes;
  for (const Syllable& syllable : words.syllables) all += syllable.bytes;
  // UTF-8 goes first, so plain ASCII or no text at all ends here. Joining the syllables first
  // keeps a character split between two events whole.
  if (is_utf8_text(all)) return TextCharset::utf8;
  if (is_shift_jis_text(all)) return TextCharset::shift_jis;
  return TextCharset::windows_1252;
}

const char* charset_label(TextCharset charset) {
  switch (charset) {
    case TextCharset::utf8:
      return "UTF-8";
    case TextCharset::shift_jis:
      return "Shift_JIS";
    case TextCharset::windows_1252:
      return "Windows-1252";
  }
  return "";
}

const char* charset_iconv_name(TextCharset charset) {
  switch (charset) {
    case TextCharset::utf8:
      return "UTF-8";
    case TextCharset::shift_jis:
      return "CP932";
    case TextCharset::windows_1252:
      return "CP1252";
  }
  return "";
}
