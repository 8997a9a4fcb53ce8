/*
 * Checks the values a file's analysis starts from and the arithmetic that counts a track's
 * measures. The tests that need state put values in a Program of their own, call one function and
 * read the fields back. set_file_defaults works from header.division, so the division is set
 * before that call and the meter's ticks after it.
 */
#include "analysis/summary.h"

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
  set_file_defaults(p);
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

  // Four beats of 65535 ticks make 262140, more than 16 bits hold, so a measure's length needs a
  // wider type than the division.
  p.header.division = 65535;
  set_file_defaults(p);
  EXPECT_EQ(p.meter.ticks_per_measure, 262140);
}

TEST(MeterTableReset, EveryEntryGetsItsStartValues) {
  TestProgram t;
  Program& p = t.p();
  p.meter_table.count = 35;
  for (MeterEntry& e : p.meter_table.entries) e = {5, 6, 7, 8};
  reset_meter_table(p);
  EXPECT_EQ(p.meter_table.count, 0);
  for (int i = 1; i <= METER_TABLE_SIZE; ++i) {
    const MeterEntry& e = p.meter_table.entries[i];
    EXPECT_EQ(e.change_tick, -1);
    EXPECT_EQ(e.change_measure, 1);
    EXPECT_EQ(e.numerator, 4);
    EXPECT_EQ(e.denominator_power, 2);
  }
}

struct MeasuresCase {
  uint16_t division;
  int32_t change_tick;
  int32_t change_measure;
  int32_t last_tick;
  int32_t measures;
};

// The cases fit (last_tick - change_tick - 1) / ticks per measure + change_measure. With 384 ticks
// a measure, 768 gives 767 / 384 + 1 = 2 and 769 gives 768 / 384 + 1 = 3; at tick 0, -1 / 384
// truncates to 0 and leaves 1.
TEST(TrackMeasures, LastTickCountsTheBarItStartsOrEnds) {
  const MeasuresCase cases[] = {
      {96, 0, 1, 768, 2},   {96, 0, 1, 769, 3},   {96, 0, 1, 1536, 4},  {96, 0, 1, 1537, 5},
      {96, 0, 1, 0, 1},     {96, 0, 1, 1, 1},     {480, 1920, 2, 3840, 2}, {480, 1920, 2, 3841, 3},
      {0, 0, 1, 10, 10},    // a measure of no ticks counts as one tick
  };
  for (const MeasuresCase& c : cases) {
    TestProgram t;
    Program& p = t.p();
    p.header.division = c.division;
    set_file_defaults(p);
    p.meter.change_tick = c.change_tick;
    p.meter.change_measure = c.change_measure;
    p.meter.current_tick = c.last_tick;
    EXPECT_EQ(track_measures_now(p), c.measures) << c.division << " " << c.last_tick;
  }
}

TEST(TrackMeasures, ArithmeticWraps) {
  TestProgram t;
  Program& p = t.p();
  p.header.division = 96;
  set_file_defaults(p);
  p.meter.change_tick = 0;
  p.meter.current_tick = INT32_MIN;
  p.meter.change_measure = 1;
  EXPECT_EQ(track_measures_now(p), (INT32_MAX / 384) + 1) << "INT32_MIN - 1 wraps to INT32_MAX";
}

TEST(TrackHoldsMusic, NotesOrEvents) {
  TrackSummary slot;
  EXPECT_FALSE(track_holds_music(slot));
  // Either minimum is enough by itself, and a count equal to it already passes.
  slot.notes = MIN_TRACK_NOTES;
  EXPECT_TRUE(track_holds_music(slot));
  slot.notes = 0;
  slot.events = MIN_TRACK_EVENTS;
  EXPECT_TRUE(track_holds_music(slot));
}

struct DivideCase {
  int32_t value, divisor, quotient, remainder;
};

// The remainder takes the sign of the value: -7 is 2 * -3 - 1. INT32_MIN / -1 has no int32_t
// result and is undefined in plain C++, so the wrapped quotient is expected.
TEST(MeterDivide, TruncatesTowardZeroAndTakesZeroAsOne) {
  const DivideCase cases[] = {
      {7, 2, 3, 1},   {-7, 2, -3, -1}, {7, -2, -3, 1},     {0, 5, 0, 0},
      {9, 0, 9, 0},   {-9, 0, -9, 0},  {INT32_MIN, -1, INT32_MIN, 0}, {INT32_MIN, 1, INT32_MIN, 0},
  };
  for (const DivideCase& c : cases) {
    MeterQuotient q = meter_divide(c.value, c.divisor);
    EXPECT_EQ(q.quotient, c.quotient) << c.value << " / " << c.divisor;
    EXPECT_EQ(q.remainder, c.remainder) << c.value << " / " << c.divisor;
  }
}

}  // namespace
