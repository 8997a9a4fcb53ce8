// Words for channel and system messages, controller names and categories,
// note names and the drum-note fit.
#pragma once

#include <cstdint>

#include "base/text.h"

struct Program;

constexpr int CATEGORY_COUNT = 16;

struct DescribeState {
  bool controller_allowed = false;
};

Text describe_channel_message(Program& p, uint8_t first_byte);
// Reads the rest of the message and counts it as describe_channel_message
// does, without making the words: the scans count every event and show none.
void account_channel_message(Program& p, uint8_t first_byte);
Text describe_controller(Program& p, uint8_t controller, uint8_t value);
// What describe_controller does to the counts and the filter verdict, without the words.
void account_controller(Program& p, uint8_t controller, uint8_t value);
Text note_name(Program& p, uint8_t note);
void update_drum_fit(Program& p, uint8_t note);
void write_category_name(Program& p, int category);
// The summary name of a category, trailing blanks included.
const char* category_summary_name(int category);
