// Where a listing goes: the screen or the printer get the same characters.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/text.h"
#include "printout/printed_listing.h"

struct Program;

enum class Sink : uint8_t { Screen, Printer };

// Writes a text to the sink, every byte as the glyph the screen shows for it:
// on the console, or on the printer as UTF-8 (unchanged on a raw printer).
void sink_write(Program& p, Sink sink, std::string_view text);
inline void sink_write(Program& p, Sink sink, const Text& text) { sink_write(p, sink, text.view()); }
// Ends a line: a line break on the screen, a line feed alone on the printer.
void sink_line_end(Program& p, Sink sink);
// Ends a printed listing with a form feed; the screen has none.
void sink_form_feed(Program& p, Sink sink);

// The listing on the screen: every byte as its glyph, the listing's own lines
// a room at a time. After each screenful of lines it pauses for a key: Esc
// ends the listing, N lists the rest of the track without a pause.
class ScreenListingOutput final : public ListingOutput {
 public:
  explicit ScreenListingOutput(Program& p) : p_(p) {}
  ScreenListingOutput(const ScreenListingOutput&) = delete;
  ScreenListingOutput& operator=(const ScreenListingOutput&) = delete;
  void write(std::string_view text) override;
  void line_end() override;
  void form_feed() override {}
  LineRoom plain_lines_room() override { return {lines_, lines_ + LINES_ROOM}; }
  void plain_lines_written(const char* end) override;
  void plain_lines(std::string_view lines) override;
  bool stop_requested(int32_t& lines_before_question) override;
  void track_starts(int32_t t, int32_t& lines_before_question) override;
  void event_lines_start() override;
  void tracks_listed(int32_t lines_before_question) override;

 private:
  // Takes the event lines listed since the last question or track into the
  // screen's line count; after a track listed without a pause, the count is
  // that of a screen left with its last lines.
  void count_lines(int32_t lines_before_question);
  // The event lines before the pause that the screen's line count leaves.
  int32_t lines_before_pause() const;

  Program& p_;
  int32_t lines_allowed_ = -1;  // the lines given at the last question or track; -1 before the first track
  bool without_pause_ = false;  // N: the rest of this track
  static constexpr size_t LINES_ROOM = 8192;
  char lines_[LINES_ROOM];
};

// The printer's side of the listing written as text: a failed write is
// fatal, and an Esc typed meanwhile ends the listing.
class PrinterPieces final : public ListingPieces {
 public:
  explicit PrinterPieces(Program& p) : p_(p) {}
  int write(std::string_view piece) override;
  bool stop_requested() override;

 private:
  Program& p_;
};
