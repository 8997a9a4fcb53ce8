// The event categories the filters and the summary names share.
#pragma once

#include <cstdint>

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
