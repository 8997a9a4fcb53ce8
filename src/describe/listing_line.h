// The words of a listing line, after its position: the screen and the printer get the same characters.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "describe/channel_message.h"
#include "describe/line_words.h"

struct SmfRecords;

// A note line sets the mode in which a later orphan pair is read as a note.
template <class Event>
[[gnu::always_inline]] inline void note_line_mode(Event& e) {
  if (e.status >= 0x80 && e.status <= 0x9F) {
    e.note_on_mode = e.status >= 0x90;
    e.last_velocity = e.data2;
  }
}

// The event after the position, without a line break; each reads the rest of
// its event. Sysex: after the 0xF0 or 0xF7 byte; meta: after the 0xFF byte;
// channel: statuses 0x80..0xEF and 0xF1..0xFE; orphan: a data byte met
// before any status in the track, empty when the pair shows no note.
Text sysex_line_text(SmfRecords& file);
Text meta_line_text(SmfRecords& file);
Text channel_line_text(SmfRecords& file, uint8_t first_byte);
// The same, added to a text or a line: at most 42 characters.
void add_channel_line_text(SmfRecords& file, uint8_t first_byte, Text& text);
// The line's form takes a message whose data bytes were read with its head
// (read_event_and_channel_data), with counts and the event in the records
// or, for a run of lines, a lister's locals (add_channel_line_of).
void add_channel_line_words(SmfRecords& file, uint8_t first_byte, LineWords& words);
template <class Counts, class Event>
[[gnu::always_inline]] inline void add_channel_line_of(Counts& counts, EventEffects& effects, Event& e,
                                                       uint8_t first_byte, LineWords& words) {
  // A copy of its own, whose place no store can reach, stays in a register while the words are written.
  LineWords local = words;
  channel_message_of_data(counts, effects, e, first_byte, local);
  note_line_mode(e);
  local.add("  ");
  words = local;
}
Text orphan_note_line_text(SmfRecords& file, uint8_t first_byte);
