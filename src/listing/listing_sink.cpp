#include "listing/listing_sink.h"

#include <cstring>

#include "console/platform/cp437.h"
#include "shell/fatal.h"
#include "shell/program.h"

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

// Larger than the printer's own buffer, so that a full piece goes to the file
// at once, in one write.
constexpr size_t GATHERED_BYTES = 1 << 21;

}  // namespace

SinkOutput::SinkOutput(Program& p, Sink sink) : p_(p), sink_(sink) {
  if (sink_ == Sink::Printer) {
    gathered_ = std::make_unique_for_overwrite<char[]>(GATHERED_BYTES);
  }
}

void SinkOutput::gather(std::string_view bytes) {
  if (bytes.size() > GATHERED_BYTES - used_) {
    hand_on();
    // A piece larger than the whole store goes on at once (a text is at most 255 bytes, its UTF-8 three times that).
    if (bytes.size() > GATHERED_BYTES) {
      check_io(p_.printer.write(bytes), "writing to the printer");
      return;
    }
  }
  std::memcpy(gathered_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
}

void SinkOutput::hand_on() {
  if (used_ == 0) return;
  std::string_view piece(gathered_.get(), used_);
  used_ = 0;
  check_io(p_.printer.write(piece), "writing to the printer");
}

void SinkOutput::write(std::string_view text) {
  if (sink_ == Sink::Screen) {
    sink_write(p_, sink_, text);
  } else if (p_.printer.raw()) {
    gather(text);
  } else {
    write_cp437_as_utf8(text, [this](std::string_view piece) {
      gather(piece);
      return 0;
    });
  }
}

void SinkOutput::line_end() {
  if (sink_ == Sink::Screen) {
    sink_line_end(p_, sink_);
  } else {
    gather("\n");
  }
}

// Printable ASCII is the same on either printer: the lines need no look at
// their bytes, and are written where they are gathered. The screen takes
// such lines, their line breaks included, a room at a time.
LineRoom SinkOutput::plain_lines_room() {
  if (sink_ == Sink::Screen) return {screen_lines_, screen_lines_ + SCREEN_LINES_ROOM};
  if (LINE_WORDS_ROOM > GATHERED_BYTES - used_) hand_on();
  return {gathered_.get() + used_, gathered_.get() + GATHERED_BYTES};
}

void SinkOutput::plain_lines_written(const char* end) {
  if (sink_ == Sink::Screen) {
    console_write_glyph_lines(p_.console, std::string_view(screen_lines_, static_cast<size_t>(end - screen_lines_)));
    return;
  }
  used_ = static_cast<size_t>(end - gathered_.get());
}

void SinkOutput::plain_lines(std::string_view lines) {
  if (sink_ == Sink::Screen) {
    console_write_glyph_lines(p_.console, lines);
    return;
  }
  ListingOutput::plain_lines(lines);
}

void SinkOutput::form_feed() {
  if (sink_ == Sink::Printer) {
    gather("\f");
    hand_on();
  }
}

bool SinkOutput::stop_requested() {
  if (sink_ == Sink::Printer && key_waiting(p_.console)) get_key(p_.screen);
  return p_.toolkit.last_key == KEY_ESC;
}
