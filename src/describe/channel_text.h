// Words for channel and system messages, controller names and category names,
// note names and the drum-note fit.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "setup/event_categories.h"

struct SmfRecords;
struct TrackAccumulators;
class EventEffects;

// A controller's words, and whether its category's filter lets it through.
struct ControllerDescription {
  Text text;
  bool allowed = false;
};

Text describe_channel_message(SmfRecords& file, uint8_t first_byte);
// The same words added to a text or a line; they are at most 40 characters.
void add_channel_message(SmfRecords& file, uint8_t first_byte, Text& text);
ControllerDescription describe_controller(SmfRecords& file, uint8_t controller, uint8_t value);
// What describe_controller does to the counts, without the words: whether the filter lets it through.
bool account_controller(SmfRecords& file, uint8_t controller, uint8_t value);
// The category whose filter decides over a controller.
uint8_t controller_category(uint8_t controller);
// Beeps, through the effects, for a note outside the piano's keys.
Text note_name(EventEffects& effects, uint8_t note);
void update_drum_fit(TrackAccumulators& track, uint8_t note);
// The summary name of a category, trailing blanks included.
const char* category_summary_name(int category);
