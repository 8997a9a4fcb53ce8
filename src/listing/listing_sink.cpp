#include "listing/listing_sink.h"

#include <cstring>

#include "platform/cp437.h"
#include "program/fatal.h"
#include "program/program.h"

// The listing's texts carry a file's bytes and never a line break of their
// own, so every byte is shown as its glyph on either sink.
void sink_write(Program& p, Sink sink, std::string_view text) {
  if (sink == Sink::Screen) {
    console_write_glyphs(p.console, text);
  } else {
    check_io(p.printer.write_text(text), "writing to the printer");
  }
}

// The printed listing is a Linux text: its lines end with a line feed alone.
void sink_line_end(Program& p, Sink sink) {
  if (sink == Sink::Screen) {
    console_write_line(p.console);
  } else {
    check_io(p.printer.write("\n"), "writing to the printer");
  }
}

void sink_form_feed(Program& p, Sink sink) {
  if (sink == Sink::Printer) check_io(p.printer.write("\f"), "writing to the printer");
}

namespace {

// A full screen of lines goes by before the listing pauses; after a track
// listed without a pause, the screen counts as holding this many.
constexpr int16_t SCREEN_PAUSE_AFTER = 20;
constexpr int16_t LINES_AFTER_NO_PAUSE = 12;
constexpr int16_t TRACK_HEADING_LINES = 2;

}  // namespace

void ScreenListingOutput::write(std::string_view text) { console_write_glyphs(p_.console, text); }

void ScreenListingOutput::line_end() { console_write_line(p_.console); }

void ScreenListingOutput::plain_lines_written(const char* end) {
  console_write_glyph_lines(p_.console, std::string_view(lines_, static_cast<size_t>(end - lines_)));
}

void ScreenListingOutput::plain_lines(std::string_view lines) { console_write_glyph_lines(p_.console, lines); }

void ScreenListingOutput::count_lines(int32_t lines_before_question) {
  int16_t& count = p_.listing.listing_line_count;
  if (without_pause_) {
    without_pause_ = false;
    p_.toolkit.last_key = KEY_BLANK;
    count = LINES_AFTER_NO_PAUSE;
  } else if (lines_allowed_ >= 0) {
    count = static_cast<int16_t>(count + lines_allowed_ - lines_before_question);
  }
  lines_allowed_ = 0;
}

int32_t ScreenListingOutput::lines_before_pause() const {
  const int16_t count = p_.listing.listing_line_count;
  return count < SCREEN_PAUSE_AFTER ? SCREEN_PAUSE_AFTER + 1 - count : 1;
}

void ScreenListingOutput::track_starts(int32_t, int32_t& lines_before_question) {
  count_lines(lines_before_question);
  set_colour(p_.screen, 11);
  p_.listing.listing_line_count = static_cast<int16_t>(p_.listing.listing_line_count + TRACK_HEADING_LINES);
  lines_before_question = lines_before_pause();
  lines_allowed_ = lines_before_question;
}

// The event lines' colour, once a track: nothing after it changes it, a pause's key included.
void ScreenListingOutput::event_lines_start() { set_colour(p_.screen, 10); }

bool ScreenListingOutput::stop_requested(int32_t& lines_before_question) {
  // The screen is full: the lines are shown, and a key goes on.
  p_.listing.listing_line_count = 0;
  lines_allowed_ = 0;
  get_key(p_.screen);
  if (p_.toolkit.last_key == KEY_ESC) return true;
  if (p_.toolkit.last_key == 'N') {
    without_pause_ = true;
    lines_before_question = INT32_MAX;
    return false;
  }
  lines_before_question = lines_before_pause();
  lines_allowed_ = lines_before_question;
  return false;
}

void ScreenListingOutput::tracks_listed(int32_t lines_before_question) { count_lines(lines_before_question); }

int PrinterPieces::write(std::string_view piece) {
  check_io(p_.printer.write(piece), "writing to the printer");
  return 0;
}

bool PrinterPieces::stop_requested() {
  if (key_waiting(p_.console)) get_key(p_.screen);
  return p_.toolkit.last_key == KEY_ESC;
}
