#include "describe/listing_line.h"

#include "describe/channel_text.h"
#include "describe/meta_text.h"
#include "describe/meter.h"
#include "shell/fatal.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// The emitters' texts carry a file's bytes and never a line break of their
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

void emit_sysex_line(Program& p, Sink sink) {
  skip_sysex(p.input);
  sink_write(p, sink, "System Exclusive Msg");
}

void emit_meta_line(Program& p, Sink sink) {
  read_meta_event(p.input, p.event);
  sink_write(p, sink, describe_meta_event(p, p.event.meta_type));
}

void emit_channel_line(Program& p, Sink sink, uint8_t first_byte) {
  Text text = describe_channel_message(p, first_byte);
  CurrentEvent& e = p.event;
  if (e.status >= 0x80 && e.status <= 0x9F) {
    e.note_on_mode = e.status >= 0x90;
    e.last_velocity = e.data2;
  }
  text.add("  ");
  sink_write(p, sink, text);
}

void emit_orphan_note_line(Program& p, Sink sink, uint8_t first_byte) {
  CurrentEvent& e = p.event;
  e.last_velocity = stream_read_byte(p.input);
  if (!e.note_on_mode || e.last_velocity == 0) return;
  Text text("Note:           ");
  text.add(note_name(p, first_byte)).add(" Vel:").add_number(e.last_velocity, 4).add("  ").add(grid_text(p.meter, 0));
  sink_write(p, sink, text);
}
