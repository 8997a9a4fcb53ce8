/*
 * Checks the state a file starts from and the test for a track that holds music. The first test
 * puts leftovers of an earlier file into the records, calls set_file_defaults and reads the
 * records back. The second raises one count at a time in a blank track summary.
 */
#include "describe/summary.h"

#include <gtest/gtest.h>

#include "support/test_program.h"

namespace {

TEST(FileDefaults, FourFourAtTheFilesDivision) {
  TestProgram t;
  Program& p = t.p();
  p.file.summary.slots[1].chunk_start = 500;
  p.file.summary.slots[99].chunk_start = 900;
  p.file.summary.slots[0].chunk_start = 14;
  p.file.walk.next_chunk_position = 1234;
  p.file.results.first_tempo = 100;
  p.file.meter.ticks_per_measure_at_96 = 288;
  p.file.header.division = 96;
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  EXPECT_EQ(p.file.summary.slots[1].chunk_start, 0);
  EXPECT_EQ(p.file.summary.slots[99].chunk_start, 0);
  EXPECT_EQ(p.file.summary.slots[0].chunk_start, 14) << "slot 0 is not a track's";
  EXPECT_EQ(p.file.walk.next_chunk_position, 14);
  EXPECT_EQ(p.file.results.first_tempo, 0);
  EXPECT_EQ(p.file.meter.numerator, 4);
  EXPECT_EQ(p.file.meter.denominator_power, 2);
  EXPECT_EQ(p.file.meter.beats_per_measure, 4);
  EXPECT_EQ(p.file.meter.ticks_per_measure, 384);
  EXPECT_EQ(p.file.meter.ticks_per_beat, 96);
  EXPECT_EQ(p.file.meter.ticks_per_measure_at_96, 384);

  // The largest 16-bit division: four beats of 65535 ticks are 262140, too many for 16 bits.
  p.file.header.division = 65535;
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  EXPECT_EQ(p.file.meter.ticks_per_measure, 262140);
}

TEST(TrackHoldsMusic, NotesOrEvents) {
  TrackSummary slot;
  EXPECT_FALSE(track_holds_music(slot));
  slot.notes = MIN_TRACK_NOTES;
  EXPECT_TRUE(track_holds_music(slot));
  // Notes go back to zero so that the events have to be enough alone.
  slot.notes = 0;
  slot.events = MIN_TRACK_EVENTS;
  EXPECT_TRUE(track_holds_music(slot));
}

}  // namespace
