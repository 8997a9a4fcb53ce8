// Small files for the command line's tests, built with the SMF builder.
#pragma once

#include <string>

#include "smf/smf_builder.h"

// Type 0: two channels of notes, a program change, a controller of each of
// categories 2 and 7, a tempo and a track name.
inline std::string type0_fixture(uint8_t seed = 0) {
  return SmfBuilder(0, 96)
      .track()
      .text(0, 3, "Zero")
      .tempo(0, 600000)
      .program(0, 0, static_cast<uint8_t>(5 + seed))
      .control(0, 0, 7, 100)
      .control(0, 1, 91, 40)
      .note_on(0, 0, 60, 64)
      .note_on(0, 9, 36, 90)
      .note_off(96, 0, 60)
      .note_off(0, 9, 36)
      .note_on(96, 1, static_cast<uint8_t>(64 + seed), 70)
      .note_off(96, 1, static_cast<uint8_t>(64 + seed))
      .end_of_track()
      .str();
}

// Type 1: a song track and two tracks of music on channels 1 and 10.
inline std::string type1_fixture(uint8_t seed = 0) {
  return SmfBuilder(1, 120)
      .track()
      .text(0, 3, "Song")
      .tempo(0, 500000)
      .time_signature(0, 3, 2)
      .end_of_track()
      .track()
      .text(0, 3, "Piano")
      .program(0, 0, 1)
      .control(0, 0, 64, 127)
      .note_on(0, 0, static_cast<uint8_t>(60 + seed), 64)
      .note_off(120, 0, static_cast<uint8_t>(60 + seed))
      .end_of_track()
      .track()
      .text(0, 3, "Drums")
      .note_on(0, 9, 36, 100)
      .note_on(60, 9, 38, 100)
      .pitch_wheel(0, 9, 0, 64)
      .end_of_track(360)
      .str();
}
