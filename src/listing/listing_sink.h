// Where a listing goes: the screen or the printer get the same characters.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/text.h"
#include "describe/printed_listing.h"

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

// A listing's output on either sink. The printer's bytes, already as the
// printer takes them, are gathered into large pieces, each written as it
// fills, and the last one at the form feed.
// On the printer a stop is asked for by an Esc typed meanwhile; the screen's
// listing looks at its keys itself.
class SinkOutput final : public ListingOutput {
 public:
  SinkOutput(Program& p, Sink sink);
  SinkOutput(const SinkOutput&) = delete;
  SinkOutput& operator=(const SinkOutput&) = delete;
  void write(std::string_view text) override;
  void line_end() override;
  void form_feed() override;
  LineRoom plain_lines_room() override;
  void plain_lines_written(const char* end) override;
  void plain_lines(std::string_view lines) override;
  bool stop_requested() override;

 private:
  void gather(std::string_view bytes);
  void hand_on();

  Program& p_;
  Sink sink_;
  std::unique_ptr<char[]> gathered_;  // the printer's piece, taken once per listing
  // The screen's lines of the listing's own words, handed on a few at a time.
  static constexpr size_t SCREEN_LINES_ROOM = 8192;
  char screen_lines_[SCREEN_LINES_ROOM];
  size_t used_ = 0;
};
