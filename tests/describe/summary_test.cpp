#include "describe/summary.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace {

TEST(FileDefaults, FourFourAtTheFilesDivision) {
  TestProgram t;
  Program& p = t.p();
  p.summary.slots[1].chunk_start = 500;
  p.summary.slots[99].chunk_start = 900;
  p.summary.slots[0].chunk_start = 14;
  p.walk.next_chunk_position = 1234;
  p.results.first_tempo = 100;
  p.meter.ticks_per_measure_at_96 = 288;
  p.header.division = 96;
  set_file_defaults(p.summary, p.walk, p.meter, p.results, p.header);
  EXPECT_EQ(p.summary.slots[1].chunk_start, 0);
  EXPECT_EQ(p.summary.slots[99].chunk_start, 0);
  EXPECT_EQ(p.summary.slots[0].chunk_start, 14) << "slot 0 is not a track's";
  EXPECT_EQ(p.walk.next_chunk_position, 14);
  EXPECT_EQ(p.results.first_tempo, 0);
  EXPECT_EQ(p.meter.numerator, 4);
  EXPECT_EQ(p.meter.denominator_power, 2);
  EXPECT_EQ(p.meter.beats_per_measure, 4);
  EXPECT_EQ(p.meter.ticks_per_measure, 384);
  EXPECT_EQ(p.meter.ticks_per_beat, 96);
  EXPECT_EQ(p.meter.ticks_per_measure_at_96, 384);

  p.header.division = 65535;
  set_file_defaults(p.summary, p.walk, p.meter, p.results, p.header);
  EXPECT_EQ(p.meter.ticks_per_measure, 262140);
}

TEST(TrackHoldsMusic, NotesOrEvents) {
  TrackSummary slot;
  EXPECT_FALSE(track_holds_music(slot));
  slot.notes = MIN_TRACK_NOTES;
  EXPECT_TRUE(track_holds_music(slot));
  slot.notes = 0;
  slot.events = MIN_TRACK_EVENTS;
  EXPECT_TRUE(track_holds_music(slot));
}

}  // namespace
