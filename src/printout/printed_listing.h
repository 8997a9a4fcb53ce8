// The listing of every event, track by track: one path for the printer, the
// screen and `korvane list`, each through an output of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "describe/line_words.h"
#include "describe/smf_records.h"
#include "platform/charset.h"

// Room an output lends for lines of the listing's own words: from at up to limit.
struct LineRoom {
  char* at = nullptr;
  char* limit = nullptr;
};

// A listing asks whether to stop after this many event lines, unless its output says otherwise.
constexpr int32_t STOP_CHECK_EVENTS = 1024;

// Where a listing goes. Texts are code page 437 codes, a file's own bytes
// included; line ends and the closing form feed come as calls of their own.
class ListingOutput {
 public:
  virtual void write(std::string_view text) = 0;
  virtual void line_end() = 0;
  virtual void form_feed() = 0;
  // Where an output takes its bytes as they are, it may lend room for lines
  // of the listing's own words (printable ASCII alone) in place: at least
  // LINE_WORDS_ROOM bytes, or none (the default) to take the lines through
  // write and line_end. The lines are written there one after the other, each
  // with its line feed, for as long as LINE_WORDS_ROOM bytes are left, and
  // plain_lines_written takes them, up to end, before anything else is
  // written or asked.
  virtual LineRoom plain_lines_room() { return {}; }
  virtual void plain_lines_written(const char* end) { static_cast<void>(end); }
  // Such lines written elsewhere, whole, each with its line feed: an output
  // that lends room takes them; by default a room at a time.
  virtual void plain_lines(std::string_view lines);

  // Asked never per event, but once the event lines it allowed are listed
  // (lines_before_question is then 0): true ends the listing (Esc on the
  // screen program, a failed write); otherwise it sets how many event lines
  // go before the next question. By default every STOP_CHECK_EVENTS lines.
  virtual bool stop_requested(int32_t& lines_before_question);
  // Before track t's heading lines, with the event lines still to go before
  // the next question, which it may change (the screen's pause counts the
  // heading's lines).
  virtual void track_starts(int32_t t, int32_t& lines_before_question) {
    static_cast<void>(t);
    static_cast<void>(lines_before_question);
  }
  // After the heading, before the first event line of a track that has one.
  virtual void event_lines_start() {}
  // After the last track's lines, with the event lines that were still to go.
  virtual void tracks_listed(int32_t lines_before_question) { static_cast<void>(lines_before_question); }

 protected:
  ~ListingOutput() = default;
};

// The header line: " NAME   Standard Midi File Type: ...", without its line end.
Text listing_header(const Text& file_name, const SmfHeader& header);

// Every track of a scanned file from its first chunk, each with its heading,
// its event lines and its "Track Bars" line (after a blank line when
// blank_line_before_bars), then the line that says tracks beyond the last
// summary slot are left out. The walk starts at the first chunk. Returns
// whether the output asked to stop.
bool list_tracks(SmfRecords& file, ListingOutput& out, bool blank_line_before_bars);

// The printed listing of a file the scan has read: the header line, every
// track, the closing form feed. file_name is the name the header line shows,
// such as "SONG".
void write_listing_of_scanned_file(SmfRecords& file, const Text& file_name, ListingOutput& out);

// Where the pieces of a listing written as text go: the printer, or a command's output.
class ListingPieces {
 public:
  // Returns 0 or an error number; an error ends the listing.
  virtual int write(std::string_view piece) = 0;
  // Asked with each of the listing's questions: true ends it (an Esc typed meanwhile).
  virtual bool stop_requested() { return false; }

 protected:
  ~ListingPieces() = default;
};

// The listing as the printer and `korvane list` write it: the file's texts
// as UTF-8 through the decoder (code page 437 until it is opened on another
// character set), or every byte unchanged; gathered into pieces of
// LISTING_PIECE bytes, with the lines of the listing's own words, the same
// in either, written in place. A failed write ends the listing.
class TextListingOutput final : public ListingOutput {
 public:
  static constexpr size_t LISTING_PIECE = size_t{1} << 21;

  TextListingOutput(ListingPieces& pieces, CharsetDecoder& decoder, bool raw);
  void write(std::string_view text) override;
  void line_end() override { add("\n"); }
  void form_feed() override { add("\f"); }
  LineRoom plain_lines_room() override;
  void plain_lines_written(const char* end) override { used_ = static_cast<size_t>(end - bytes_.data()); }
  bool stop_requested(int32_t& lines_before_question) override;
  // Writes what is gathered; 0, or the error of the first write that failed.
  int finish();

 private:
  // Room for a full piece and the lines or text that fill it past LISTING_PIECE.
  static constexpr size_t ROOM = LISTING_PIECE + 4096;
  void add(std::string_view text);
  void flush();

  ListingPieces& pieces_;
  CharsetDecoder& decoder_;
  bool raw_;
  std::string bytes_;  // the piece, used_ bytes of it filled
  size_t used_ = 0;
  std::string decoded_;
  int error_ = 0;
};
