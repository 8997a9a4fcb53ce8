#include "listing/listing_sink.h"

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

bool SinkOutput::stop_requested() {
  if (sink_ == Sink::Printer && key_waiting(p_.console)) get_key(p_.screen);
  return p_.toolkit.last_key == KEY_ESC;
}
