#include "describe/listing_line.h"

#include "describe/channel_text.h"
#include "describe/meta_text.h"
#include "shell/fatal.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

void load_meter_for_tick(Program& p, int32_t tick) {
  MeterState& m = p.meter;
  MeterTable& table = p.meter_table;
  if (table.count > 0) {
    int32_t last = table.count < METER_TABLE_SIZE ? table.count : METER_TABLE_SIZE;
    // The entry in force is the last one before the first that is not earlier
    // than the tick. Every entry the last search passed is earlier than this
    // tick too, when the tick is not earlier and nothing was reset since.
    int32_t i = 1;
    if (table.search_resets == table.resets && tick >= table.search_tick && table.search_index <= last)
      i = table.search_index;
    while (i < last && table.entries[i + 1].change_tick < tick) ++i;
    table.search_resets = table.resets;
    table.search_tick = tick;
    table.search_index = i;
    const MeterEntry& entry = table.entries[i];
    m.change_tick = entry.change_tick;
    m.change_measure = entry.change_measure;
    // Every event loads the meter; working it out again is needed only when it changed.
    const uint8_t numerator = static_cast<uint8_t>(entry.numerator);
    const uint8_t power = static_cast<uint8_t>(entry.denominator_power);
    if (numerator != m.numerator || power != m.denominator_power || m.worked_out_for_division != p.header.division)
      set_meter(p, numerator, power);
  }
}

Text position_text(Program& p, int32_t tick) {
  load_meter_for_tick(p, tick);
  const MeterState& m = p.meter;
  MeterQuotient measures = meter_divide(wrapping_sub(tick, m.change_tick), m.ticks_per_measure);
  MeterQuotient beats = meter_divide(measures.remainder, m.ticks_per_beat);
  Text t;
  t.add_number(wrapping_add(measures.quotient, m.change_measure), 4).add(".");
  t.add_number(static_cast<int64_t>(beats.quotient) + 1, 2).add(".");
  t.add_number(static_cast<int64_t>(beats.remainder) + 1, m.ticks_per_beat > 99 ? 3 : 2);
  return t;
}

Text grid_text(Program& p, int32_t clocks) {
  MeterQuotient measures = meter_divide(clocks, p.meter.ticks_per_measure_at_96);
  MeterQuotient beats = meter_divide(measures.remainder, 96);
  Text t;
  t.add_number(measures.quotient, 3).add(".").add_number(beats.quotient, 2).add(".").add_number(beats.remainder, 2);
  return t;
}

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
  text.add(note_name(p, first_byte)).add(" Vel:").add_number(e.last_velocity, 4).add("  ").add(grid_text(p, 0));
  sink_write(p, sink, text);
}
