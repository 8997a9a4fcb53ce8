// Position texts and the listing line emitters, each writing to a sink: the
// screen or the printer get the same characters.
#pragma once

#include <cstdint>

#include "console/text.h"

struct Program;

enum class Sink : uint8_t { Screen, Printer };

Text position_text(Program& p, int32_t tick);
Text grid_text(Program& p, int32_t clocks);

void emit_sysex_line(Program& p, Sink sink);
void emit_meta_line(Program& p, Sink sink);
void emit_channel_line(Program& p, Sink sink, uint8_t first_byte);
void emit_orphan_note_line(Program& p, Sink sink, uint8_t first_byte);

// Writes a text to the sink: the console, or the printer.
void sink_write(Program& p, Sink sink, std::string_view text);
inline void sink_write(Program& p, Sink sink, const Text& text) { sink_write(p, sink, text.view()); }
void sink_line_end(Program& p, Sink sink);
