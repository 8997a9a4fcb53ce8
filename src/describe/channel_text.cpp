/*
 * Turns channel messages and controllers into words, or only into counts, by running shared
 * templates on the file's records. Callers differ in where the words go: a new Text, one they pass
 * in, or a NoWords that stands in for it. The counting and filter code is therefore the same with
 * and without words.
 */
#include "describe/channel_text.h"

#include "describe/channel_message.h"
#include "describe/smf_records.h"

namespace {

// Indexed by category number, so the order must follow the numbering; slot 0 is a filler because
// categories start at 1.
const char* const CATEGORY_NAMES[CATEGORY_COUNT + 1] = {
    "",           "ProgChng  ", "VolPed  ",   "SusPed  ",   "SostPed  ", "ModWhl  ",
    "ChanPres  ", "Others  ",   "ExtCtrlr  ", "PtchBend  ", "FootPed  ", "Timbre  ",
    "Release  ",  "MixVol  ",   "MixPan  ",   "PtchSel  ",  "KeyPres  "};

// The data bytes must be read into the event first, since channel_message_of_data works from the
// event and not from the input.
template <class Words>
[[gnu::always_inline]] inline void channel_message(SmfRecords& file, uint8_t first_byte, Words& text) {
  read_channel_data(file.input, file.event, first_byte);
  RecordsCounts counts{file};
  channel_message_of_data(counts, file.effects, file.event, first_byte, text);
}

}  // namespace

Text describe_channel_message(SmfRecords& file, uint8_t first_byte) {
  Text text;
  channel_message(file, first_byte, text);
  return text;
}

void add_channel_message(SmfRecords& file, uint8_t first_byte, Text& text) { channel_message(file, first_byte, text); }

ControllerDescription describe_controller(SmfRecords& file, uint8_t controller, uint8_t value) {
  ControllerDescription d;
  RecordsCounts counts{file};
  d.allowed = add_controller(counts, d.text, controller, value);
  return d;
}

bool account_controller(SmfRecords& file, uint8_t controller, uint8_t value) {
  NoWords none;
  RecordsCounts counts{file};
  return add_controller(counts, none, controller, value);
}

uint8_t controller_category(uint8_t controller) { return CONTROLLER_CATEGORIES.of[controller]; }

Text note_name(EventEffects& effects, uint8_t note) {
  Text text;
  add_note_name(effects, text, note);
  return text;
}

void update_drum_fit(TrackAccumulators& track, uint8_t note) { fit_drums(track.roland_fit, track.yamaha_fit, note); }

// Numbers below 1 or above CATEGORY_COUNT give an empty string instead of reading outside the
// table.
const char* category_summary_name(int category) {
  if (category < 1 || category > CATEGORY_COUNT) return "";
  return CATEGORY_NAMES[category];
}
