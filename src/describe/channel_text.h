// Words for channel and system messages, controller names and categories,
// note names and the drum-note fit.
#pragma once

#include <cstdint>

#include "base/text.h"

struct SmfRecords;
struct LineWords;
struct TrackAccumulators;
class EventEffects;

constexpr int CATEGORY_COUNT = 16;
// The event categories, 1 to CATEGORY_COUNT: each filter and each summary name is one.
constexpr uint8_t CATEGORY_PROGRAM_CHANGE = 1;
constexpr uint8_t CATEGORY_VOLUME_PEDAL = 2;
constexpr uint8_t CATEGORY_SUSTAIN_PEDAL = 3;
constexpr uint8_t CATEGORY_SOSTENUTO_PEDAL = 4;
constexpr uint8_t CATEGORY_MOD_WHEEL = 5;
constexpr uint8_t CATEGORY_CHANNEL_PRESSURE = 6;
constexpr uint8_t CATEGORY_OTHER_CONTROLLERS = 7;
constexpr uint8_t CATEGORY_EXTERNAL_CONTROLLERS = 8;
constexpr uint8_t CATEGORY_PITCH_BEND = 9;
constexpr uint8_t CATEGORY_FOOT_PEDAL = 10;
constexpr uint8_t CATEGORY_TIMBRE = 11;
constexpr uint8_t CATEGORY_RELEASE = 12;
constexpr uint8_t CATEGORY_MIXER_VOLUME = 13;
constexpr uint8_t CATEGORY_MIXER_PAN = 14;
constexpr uint8_t CATEGORY_PATCH_SELECT = 15;
constexpr uint8_t CATEGORY_KEY_PRESSURE = 16;

// A controller's words, and whether its category's filter lets it through.
struct ControllerDescription {
  Text text;
  bool allowed = false;
};

Text describe_channel_message(SmfRecords& file, uint8_t first_byte);
// The same words added to a text or a line; they are at most 40 characters.
void add_channel_message(SmfRecords& file, uint8_t first_byte, Text& text);
// The same for a message whose data bytes were read with its head (read_event_and_channel_data).
void add_read_channel_message(SmfRecords& file, uint8_t first_byte, LineWords& words);
// Counts a message whose data bytes were read with its head as
// describe_channel_message does, without making the words: the scans count
// every event and show none.
void account_read_channel_message(SmfRecords& file, uint8_t first_byte);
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
