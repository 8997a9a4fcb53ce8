/*
 * Runs the lyrics and roll commands and makes the map text for info. Each reads a file whole into
 * a Song, then derives its words, a picture or a measure map from it. run_lyrics settles on one
 * decoder per file and hands it to the text, LRC or JSON formatter; the other two decode through
 * FileTexts, which chooses for each text by itself. Both commands try the named character set
 * before reading a file, and a file that fails is reported and passed over, showing in the exit
 * code at the end.
 */
#include "cli/words_commands.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/quoting.h"
#include "cli/check_command.h"
#include "cli/convert_report.h"
#include "cli/json.h"
#include "engine/open_file.h"
#include "pictures/measure_map.h"
#include "pictures/piano_roll.h"
#include "platform/charset.h"
#include "platform/path_files.h"
#include "platform/standard_streams.h"
#include "terminal/terminal_console.h"

namespace {

constexpr int DEFAULT_MAP_WIDTH = 80;          // where standard output is no terminal
constexpr size_t ROLL_SIZE_FLOOR = 20u << 20;  // a picture may always take 20 MB
constexpr size_t ROLL_SIZE_PER_BYTE = 2;       // and twice its file's size

std::string decoded(CharsetDecoder& decoder, std::string_view bytes) {
  std::string text;
  decoder.append_utf8(bytes, text);
  return text;
}

// Reads a file as a song; empty, or why it cannot be had. file keeps its bytes.
std::string read_song_file(const std::string& path, OpenFile& file, Song& song) {
  PathFileServices files;
  if (IoFailure failure = file.read_whole(files, path); failed(failure)) return std::strerror(failure.error_number);
  if (!read_song(std::span<const uint8_t>(file.input.bytes, static_cast<size_t>(file.input.file_size)), song))
    return "not a Standard MIDI File";
  return "";
}

// The texts of a file as UTF-8: in the character set named, or as valid UTF-8
// where they are, else as Windows-1252.
class FileTexts {
 public:
  explicit FileTexts(const std::string& charset) : named_(!charset.empty()) {
    if (named_) named_decoder_.open(charset);
    utf8_.open("UTF-8");
    windows_.open(charset_iconv_name(TextCharset::windows_1252));
  }
  // The choice is made anew for each text, so one file may hold both UTF-8 and Windows-1252 names.
  // A named character set overrides the test for all of them.
  std::string operator()(std::string_view bytes) {
    if (named_) return decoded(named_decoder_, bytes);
    if (is_utf8_text(bytes)) return decoded(utf8_, bytes);
    return decoded(windows_, bytes);
  }

 private:
  bool named_;
  CharsetDecoder named_decoder_;
  CharsetDecoder utf8_;
  CharsetDecoder windows_;
};

// Rounds once, to whole hundredths, before splitting, so a carry reaches the minutes: 59.999 s
// becomes 6000 and prints [01:00.00], not a 60 in the seconds. 75.5 s gives 7550, hence
// [01:15.50]. Negative times count as zero, and from 100 minutes on the first field grows to three
// digits.
std::string lrc_time(double seconds) {
  const auto hundredths = static_cast<long long>(std::llround(std::max(seconds, 0.0) * 100));
  char text[32];
  std::snprintf(text, sizeof text, "[%02lld:%02lld.%02lld]", hundredths / 6000, hundredths / 100 % 60,
                hundredths % 100);
  return text;
}

// Changes an ASCII small letter only; a name made of "@" and a code stays as it is.
std::string capitalised(std::string word) {
  if (!word.empty() && word[0] >= 'a' && word[0] <= 'z') word[0] = static_cast<char>(word[0] - 'a' + 'A');
  return word;
}

// A header's name, or its letter for one of no known name.
std::string header_name(const KaraokeHeader& header) {
  const char* name = karaoke_header_name(header.code);
  return *name != '\0' ? std::string(name) : std::string("@") + header.code;
}

// The roll's output beside its source: the extension replaced by .svg.
std::string picture_beside(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const size_t dot = path.rfind('.');
  // The dot must lie inside the file name and not begin it: "songs/tune.mid" gives
  // "songs/tune.svg", "a.b/tune" gives "a.b/tune.svg" and ".mid" gives ".mid.svg".
  if (dot != std::string::npos && dot > name_start) return path.substr(0, dot) + ".svg";
  return path + ".svg";
}

// Hands back the exit code, so a caller can report and leave in one return statement.
int usage_error(CliStreams& streams, CliCommand command, const std::string& why) {
  streams.err.write("korvane " + std::string(command_name(command)) + ": " + why + "\nTry 'korvane " +
                    command_name(command) + " --help' for the options.\n");
  return CLI_EXIT_USAGE;
}

}  // namespace

std::string lyrics_text(const SongWords& words, CharsetDecoder& decoder) {
  std::string text;
  for (const KaraokeHeader& header : words.headers)
    text += capitalised(header_name(header)) + ": " + decoded(decoder, header.bytes) + "\n";
  // The empty line parts headers from words, so a song without headers does not get it.
  if (!words.headers.empty()) text += "\n";
  for (const WordLine& line : word_lines(words)) {
    if (line.new_verse) text += "\n";
    text += decoded(decoder, line.bytes) + "\n";
  }
  return text;
}

std::string lyrics_lrc(const SongWords& words, CharsetDecoder& decoder) {
  std::string text;
  for (const KaraokeHeader& header : words.headers) {
    // Only the first T header is written, as the LRC title tag; further ones and other codes are
    // left out. Verse breaks are not marked in this format either.
    if (header.code != 'T') continue;
    text += "[ti:" + decoded(decoder, header.bytes) + "]\n";
    break;
  }
  for (const WordLine& line : word_lines(words)) text += lrc_time(line.seconds) + decoded(decoder, line.bytes) + "\n";
  return text;
}

std::string lyrics_json(const std::string& path, const std::string& charset, const SongWords& words,
                        CharsetDecoder& decoder) {
  JsonLine json;
  json.field("path", path).field("charset", charset);
  const char* source = words.source == WordsSource::lyric_events   ? "lyric_events"
                       : words.source == WordsSource::karaoke_text ? "karaoke_text"
                                                                   : "none";
  json.field("source", source);
  // Each header's lines under its name, the names in the order they first come.
  std::vector<std::string> names;
  // Names are gathered first so that each becomes one key of the object. Headers named A, B, A
  // give two keys, A holding two strings in file order.
  for (const KaraokeHeader& header : words.headers)
    if (std::find(names.begin(), names.end(), header_name(header)) == names.end()) names.push_back(header_name(header));
  json.key("headers").begin_object();
  for (const std::string& name : names) {
    json.key(name).begin_array();
    for (const KaraokeHeader& header : words.headers)
      if (header_name(header) == name) json.string(decoded(decoder, header.bytes));
    json.end_array();
  }
  json.end_object();
  json.key("syllables").begin_array();
  for (const Syllable& s : words.syllables) {
    json.begin_object().key("seconds").decimal(s.seconds, 3).field("tick", s.tick);
    json.field("position", position_text(s.position)).field("text", decoded(decoder, s.bytes));
    json.flag("new_line", s.new_line).flag("new_verse", s.new_verse).end_object();
  }
  json.end_array();
  return json.finish();
}

int run_lyrics(const CliOptions& o, CliStreams& streams) {
  CharsetDecoder named;
  // The named set is opened once for the whole run, and a name that cannot be opened ends the
  // command before any output is written.
  if (!o.charset.empty()) {
    if (int error = named.open(o.charset); error != 0)
      return usage_error(streams, o.command,
                         "unknown character set " + shown_name(o.charset) + ": " + std::strerror(error));
  }
  OpenFile file;  // reused from file to file
  bool any_failed = false;
  for (size_t index = 0; index < o.files.size(); ++index) {
    const std::string& path = o.files[index];
    Song song;
    if (std::string why = read_song_file(path, file, song); !why.empty()) {
      any_failed = true;
      streams.err.write(failure_text(path, why));
      // With --json every file yields one record on standard output, failed ones included, besides
      // the message on standard error.
      if (o.json) streams.out.write(failure_json(path, why));
      continue;
    }
    const SongWords words = song_words(song);
    // Lives for one file, because the guess may differ from file to file; the named decoder is
    // shared by all.
    CharsetDecoder guessed;
    std::string charset = o.charset;
    if (charset.empty()) {
      const TextCharset guess = guess_text_charset(words);
      charset = charset_label(guess);
      guessed.open(charset_iconv_name(guess));
    }
    CharsetDecoder& decoder = o.charset.empty() ? guessed : named;
    if (o.json) {
      streams.out.write(lyrics_json(path, charset, words, decoder));
      continue;
    }
    // Several files' words each under their name, as head shows files.
    if (o.files.size() > 1)
      streams.out.write(std::string(index > 0 ? "\n" : "") + "==> " + shown_name(path) + " <==\n");
    // Having no words is no failure: the exit code stays as it was. The JSON branch above has
    // already gone on by now and tells the same through its "none" source.
    if (words.source == WordsSource::none) {
      streams.err.write("korvane lyrics: " + shown_name(path) +
                        ": no words (no Lyric events, no karaoke Text events)\n");
      continue;
    }
    streams.out.write(o.lrc ? lyrics_lrc(words, decoder) : lyrics_text(words, decoder));
  }
  return any_failed ? CLI_EXIT_FAILED : CLI_EXIT_DONE;
}

int run_roll(const CliOptions& o, CliStreams& streams) {
  // Standard input has no path to put a picture beside. The whole list is looked at first, so a
  // refusal comes before any file is read or written.
  for (const std::string& path : o.files)
    if (path == STANDARD_STREAM_NAME && o.output.empty())
      return usage_error(streams, o.command, "standard input (-) needs -o FILE, or -o - for standard output");
  if (!o.charset.empty()) {
    // This decoder only tests the name, since FileTexts does not report a set that fails to open.
    CharsetDecoder check;
    if (int error = check.open(o.charset); error != 0)
      return usage_error(streams, o.command,
                         "unknown character set " + shown_name(o.charset) + ": " + std::strerror(error));
  }
  FileTexts texts(o.charset);
  OpenFile file;  // reused from file to file
  bool any_failed = false;
  for (const std::string& path : o.files) {
    // Marks the run as failed but does not leave the loop; each caller follows it with continue,
    // so the next file still gets its turn.
    auto fail = [&](const std::string& why) {
      any_failed = true;
      streams.err.write(failure_text(path, why));
    };
    Song song;
    if (std::string why = read_song_file(path, file, song); !why.empty()) {
      fail(why);
      continue;
    }
    const std::string output = o.output.empty() ? picture_beside(path) : o.output;
    const bool to_standard_output = output == STANDARD_STREAM_NAME;
    if (!to_standard_output) {
      // Never a source, never what is not a regular file, and an existing file only with --force.
      const FileIdentity target = file_identity(output);
      // Compares file identities rather than spellings, so the source is recognised under another
      // path too.
      if (target.exists && path != STANDARD_STREAM_NAME && file_identity(path) == target) {
        fail(shown_name(output) + ": the output would replace its source");
        continue;
      }
      PathFileServices files;
      // Asked before --force is considered, so that option cannot override a refusal by kind.
      if (PathKind kind = files.kind_of(output); !may_become_output(kind)) {
        fail(shown_name(output) + " is " + path_kind_text(kind) + ", never replaced");
        continue;
      }
      if (target.exists && !o.force) {
        fail(shown_name(output) + " exists (--force replaces it)");
        continue;
      }
    }
    // The size limit is the larger of 20 MB and twice the file: a 3 MB file may still take 20 MB,
    // a 15 MB one takes up to 30 MB.
    const PianoRoll roll =
        draw_piano_roll(song, name_of_path(path),
                        std::max(ROLL_SIZE_FLOOR, ROLL_SIZE_PER_BYTE * static_cast<size_t>(file.input.file_size)),
                        [&](std::string_view name) { return texts(name); });
    if (to_standard_output) {
      streams.out.write(roll.svg);
      continue;
    }
    // The force option goes along again, as a file may have appeared at that path while the
    // picture was being drawn.
    if (std::string why = write_output(output, std::vector<uint8_t>(roll.svg.begin(), roll.svg.end()), o.force);
        !why.empty()) {
      fail(why);
      continue;
    }
    std::string report = shown_name(path) + " -> " + shown_name(output) + ": " + std::to_string(song.notes.size()) +
                         (song.notes.size() == 1 ? " note" : " notes");
    // Fewer rectangles than notes means some were merged to keep within the limit. The report goes
    // to standard error, and a picture sent to standard output gets none.
    if (roll.notes_drawn < song.notes.size())
      report += ", the narrowest merged into " + std::to_string(roll.notes_drawn) + " rectangles to fit the size";
    streams.err.write(report + "\n");
  }
  return any_failed ? CLI_EXIT_FAILED : CLI_EXIT_DONE;
}

MapStyle map_style_of_environment() {
  MapStyle style;
  // Zero or less means no width is known, as when output goes to a file or pipe, and the default
  // of 80 is used.
  const int columns = terminal_columns(STANDARD_OUTPUT);
  style.width = columns > 0 ? columns : DEFAULT_MAP_WIDTH;
  style.utf8 = terminal_traits_from_environment().utf8;
  return style;
}

std::string info_map_text(const std::string& path, const MapStyle& style, const std::string& charset) {
  // The summary has read standard input to its end.
  if (path == STANDARD_STREAM_NAME) return "\nNo map of standard input: it is read once, for the summary.\n";
  OpenFile file;
  Song song;
  // The reason is dropped and empty text returned, so nothing is added for a file that cannot be
  // read as a song. Otherwise the text starts with a line break, to stand apart from what precedes
  // it.
  if (!read_song_file(path, file, song).empty()) return "";
  FileTexts texts(charset);
  const MeasureMap map = measure_map(song, style.width, [&](std::string_view name) { return texts(name); });
  return "\n" + measure_map_text(map, style.utf8);
}
