// The words of a listing line, after its position: the screen and the printer get the same characters.
#pragma once

#include <cstdint>

#include "base/text.h"

struct SmfRecords;
struct LineWords;

// The event after the position, without a line break; each reads the rest of
// its event. Sysex: after the 0xF0 or 0xF7 byte; meta: after the 0xFF byte;
// channel: statuses 0x80..0xEF and 0xF1..0xFE; orphan: a data byte met
// before any status in the track, empty when the pair shows no note.
Text sysex_line_text(SmfRecords& file);
Text meta_line_text(SmfRecords& file);
Text channel_line_text(SmfRecords& file, uint8_t first_byte);
// The same, added to a text or a line: at most 42 characters.
void add_channel_line_text(SmfRecords& file, uint8_t first_byte, Text& text);
// The line's form takes a message whose data bytes were read with its head (read_event_and_channel_data).
void add_channel_line_words(SmfRecords& file, uint8_t first_byte, LineWords& words);
Text orphan_note_line_text(SmfRecords& file, uint8_t first_byte);
