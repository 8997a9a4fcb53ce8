/*
 * Produces the words that follow the position on a listing line, one function for each kind of
 * event. Most first read the rest of their event from the input and then describe it;
 * add_channel_line_words expects the data bytes to be in the event already. Channel lines leave a
 * note mode and velocity in the event, and the orphan line depends on that mode.
 */
#include "describe/listing_line.h"

#include "describe/channel_text.h"
#include "describe/line_words.h"
#include "describe/meta_text.h"
#include "describe/meter.h"
#include "describe/smf_records.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

Text sysex_line_text(SmfRecords& file) {
  skip_sysex(file.input);
  return Text("System Exclusive Msg");
}

Text meta_line_text(SmfRecords& file) {
  read_meta_event(file.input, file.event);
  return describe_meta_event(file, file.event.meta_type);
}

void add_channel_line_text(SmfRecords& file, uint8_t first_byte, Text& text) {
  add_channel_message(file, first_byte, text);
  // Has to follow the message, which reads the data2 that becomes the last velocity.
  note_line_mode(file.event);
  text.add("  ");
}

void add_channel_line_words(SmfRecords& file, uint8_t first_byte, LineWords& words) {
  RecordsCounts counts{file};
  add_channel_line_of(counts, file.effects, file.event, first_byte, words);
}

Text channel_line_text(SmfRecords& file, uint8_t first_byte) {
  Text text;
  add_channel_line_text(file, first_byte, text);
  return text;
}

Text orphan_note_line_text(SmfRecords& file, uint8_t first_byte) {
  CurrentEvent& e = file.event;
  read_orphan_pair(file.input, e, first_byte);
  // Without a status, first_byte is the note and data1 its velocity. It is stored even when the
  // pair then shows nothing.
  e.last_velocity = e.data1;
  Text text;
  if (!e.note_on_mode || e.last_velocity == 0) return text;
  text.add("Note:           ").add(note_name(file.effects, first_byte)).add(" Vel:").add_number(e.last_velocity, 4);
  text.add("  ").add(grid_text(file.meter, 0));
  return text;
}
