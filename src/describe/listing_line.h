// The listing line emitters, each writing to a sink: the screen or the printer get the same characters.
#pragma once

#include <cstdint>

#include "base/text.h"

struct Program;

enum class Sink : uint8_t { Screen, Printer };

// The event after the position, without a line break; each reads the rest of
// its event. Sysex: after the 0xF0 or 0xF7 byte; meta: after the 0xFF byte;
// channel: statuses 0x80..0xEF and 0xF1..0xFE; orphan: a data byte met
// before any status in the track.
void emit_sysex_line(Program& p, Sink sink);
void emit_meta_line(Program& p, Sink sink);
void emit_channel_line(Program& p, Sink sink, uint8_t first_byte);
void emit_orphan_note_line(Program& p, Sink sink, uint8_t first_byte);

// Writes a text to the sink, every byte as the glyph the screen shows for it:
// on the console, or on the printer as UTF-8 (unchanged on a raw printer).
void sink_write(Program& p, Sink sink, std::string_view text);
inline void sink_write(Program& p, Sink sink, const Text& text) { sink_write(p, sink, text.view()); }
// Ends a line: a line break on the screen, a line feed alone on the printer.
void sink_line_end(Program& p, Sink sink);
// Ends a printed listing with a form feed; the screen has none.
void sink_form_feed(Program& p, Sink sink);
