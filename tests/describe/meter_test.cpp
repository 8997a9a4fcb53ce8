#include "describe/meter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The records a position is worked out from.
struct MeterRecords {
  Meter state;
  MeterTable& table = state.table;
  uint16_t division = 96;
  // The per-file defaults at this division, from tick 0 with measure 1.
  void start(uint16_t file_division) {
    division = file_division;
    set_default_meter(state, division);
    reset_meter_table(table);
    state.change_tick = 0;
    state.change_measure = 1;
  }
  void add_entry(int32_t tick, int32_t measure, int32_t numerator, int32_t power) {
    ++table.count;
    table.entries[table.count] = {tick, measure, numerator, power};
  }
  void fill(const std::vector<MeterEntry>& entries) {
    start(96);
    for (const MeterEntry& e : entries) add_entry(e.change_tick, e.change_measure, e.numerator, e.denominator_power);
  }
  std::string position(int32_t tick) { return position_text(state, division, tick).str(); }
  // The same, as a listing line writes it.
  std::string line_position(int32_t tick) {
    char room[LINE_WORDS_ROOM];
    LineWords line{room};
    add_position(line, state, division, tick);
    return std::string(line.view_from(room));
  }
};

struct MeterFixture : ::testing::Test {
  MeterRecords m;
};

struct PositionCase {
  uint16_t division;
  int32_t tick;
  const char* text;
};

using PositionText = MeterFixture;

TEST_F(PositionText, DefaultMeterWithAnEmptyTable) {
  const PositionCase cases[] = {
      {96, 0, "   1. 1. 1"},           {96, 95, "   1. 1.96"},  {96, 96, "   1. 2. 1"},     {96, 384, "   2. 1. 1"},
      {96, 383, "   1. 4.96"},         {480, 0, "   1. 1.  1"}, {480, 1919, "   1. 4.480"}, {480, 1920, "   2. 1.  1"},
      {99, 0, "   1. 1. 1"},           {100, 0, "   1. 1.  1"},  // the tick field widens above 99 ticks per beat
      {96, 384 * 9999, "10000. 1. 1"},
  };
  for (const PositionCase& c : cases) {
    m.start(c.division);
    EXPECT_EQ(m.position(c.tick), c.text) << c.division << " " << c.tick;
  }
}

TEST_F(PositionText, TableEntryBeforeTheEventGivesTheMeter) {
  m.start(480);
  m.add_entry(0, 1, 4, 2);
  m.add_entry(1920, 2, 3, 2);
  const PositionCase cases[] = {
      {480, 1919, "   1. 4.480"},
      {480, 1920, "   2. 1.  1"},  // still the first entry at the tick of the second
      {480, 3360, "   3. 1.  1"},  // the second
      {480, 3359, "   2. 3.480"},
  };
  for (const PositionCase& c : cases) EXPECT_EQ(m.position(c.tick), c.text) << c.tick;
  EXPECT_EQ(m.state.ticks_per_measure, 1440) << "the meter stays loaded from the entry";
  EXPECT_EQ(m.state.change_tick, 1920);
}

TEST_F(PositionText, EventBeforeTheFirstChangeGivesNegativeParts) {
  m.start(480);
  m.add_entry(960, 1, 4, 2);
  EXPECT_EQ(m.position(0), "   1.-1.  1");
  EXPECT_EQ(m.position(-1000), "   0. 1.-39");
}

TEST_F(PositionText, SearchEndsAtTheLastOfThirtyFiveEntries) {
  m.start(96);
  for (int i = 1; i <= METER_TABLE_SIZE; ++i) m.add_entry(i * 1000, i, i % 7 + 1, 2);
  m.position(1000000);
  EXPECT_EQ(m.state.change_tick, 35000);
  EXPECT_EQ(m.state.numerator, 35 % 7 + 1);
}

TEST_F(PositionText, UnorderedTableIsSearchedInItsOrder) {
  m.start(96);
  m.add_entry(0, 1, 4, 2);
  m.add_entry(5000, 9, 3, 2);
  m.add_entry(1000, 3, 2, 2);
  m.position(3000);
  EXPECT_EQ(m.state.change_tick, 0) << "the second entry does not lie below the tick";
}

// Each event's search goes on from the last one's: a walk of rising and
// falling ticks, entries added on the way and a reset must all give what a
// search from the first entry gives.
TEST_F(PositionText, EverySearchGivesWhatASearchFromTheStartGives) {
  std::vector<MeterEntry> entries;
  auto expect_same = [&](int32_t tick) {
    MeterRecords fresh;  // never searched: its search starts at the first entry
    fresh.fill(entries);
    EXPECT_EQ(m.position(tick), fresh.position(tick)) << tick;
    EXPECT_EQ(m.state.change_tick, fresh.state.change_tick) << tick;
  };
  entries = {{0, 1, 4, 2}, {5000, 9, 3, 2}, {1000, 3, 2, 2}, {8000, 12, 6, 3}};
  m.fill(entries);
  for (int32_t tick : {0, 999, 1000, 3000, 5001, 7999, 8001, 2000, 9000}) expect_same(tick);
  entries.push_back({9500, 14, 5, 2});
  m.add_entry(9500, 14, 5, 2);
  for (int32_t tick : {9400, 9600, 20000}) expect_same(tick);
  entries = {{0, 1, 3, 2}, {30000, 2, 7, 3}, {200, 3, 2, 2}, {300, 4, 5, 2}, {400, 5, 4, 2}, {500, 6, 3, 2}};
  m.fill(entries);
  for (int32_t tick : {25000, 50, 150, 450}) expect_same(tick);
}

// A listing loads the meter from the table only when it may have changed; at
// every tick of a walk through time signatures (the table's 36th among them,
// which the next load undoes), a reset and new tracks, the meter must be what
// a load at that tick gives.
TEST(KeptMeter, EveryLineHasTheMeterALoadGives) {
  enum class Step { Line, TimeSignature, NewTrack, NewFile };
  struct Case {
    Step step;
    int32_t tick;
  };
  std::vector<Case> walk = {{Step::Line, 0},    {Step::Line, 100}, {Step::TimeSignature, 384},
                            {Step::Line, 384},  {Step::Line, 385}, {Step::TimeSignature, 1536},
                            {Step::Line, 1536}, {Step::Line, 1537}};
  for (int32_t i = 3; i <= 36; ++i) {  // fills the table and meets a 36th
    walk.push_back({Step::TimeSignature, i * 1000});
    walk.push_back({Step::Line, i * 1000});
    walk.push_back({Step::Line, i * 1000 + 1});
  }
  for (int32_t tick : {40000, 35999, 36001, 5000, 5001, INT32_MIN + 3, 2999, 3000, 3001, INT32_MAX})
    walk.push_back({Step::Line, tick});
  walk.push_back({Step::NewTrack, 0});  // the next track reads the table from its start
  for (int32_t tick : {0, 999, 1000, 1001, 1536, 1537, 2000, 3500, 36000, 36001, 100})
    walk.push_back({Step::Line, tick});
  walk.push_back({Step::NewFile, 0});
  for (int32_t tick : {0, 500, 3000}) walk.push_back({Step::Line, tick});

  MeterRecords m;
  m.start(96);
  int numerator = 2;
  for (const Case& c : walk) {
    switch (c.step) {
      case Step::TimeSignature:
        m.state.current_tick = c.tick;
        numerator = numerator % 7 + 1;
        apply_time_signature(m.state, m.division, static_cast<uint8_t>(numerator), 2);
        continue;
      case Step::NewTrack:
        m.state.change_tick = 0;
        m.state.change_measure = 1;
        forget_loaded_meter(m.state);
        continue;
      case Step::NewFile:
        m.start(96);
        continue;
      case Step::Line:
        break;
    }
    Meter loaded = m.state;
    load_meter_for_tick(loaded, m.division, c.tick);
    keep_meter_for_tick(m.state, m.division, c.tick);
    SCOPED_TRACE(testing::Message() << "at " << c.tick);
    EXPECT_EQ(m.state.change_tick, loaded.change_tick);
    EXPECT_EQ(m.state.change_measure, loaded.change_measure);
    EXPECT_EQ(m.state.numerator, loaded.numerator);
    EXPECT_EQ(m.state.ticks_per_measure, loaded.ticks_per_measure);
    EXPECT_EQ(m.state.ticks_per_beat, loaded.ticks_per_beat);
  }
}

struct MeterWalk {
  uint16_t division;
  uint8_t numerator;
  uint8_t power;
  int32_t change_tick;
  int32_t first_tick;
};

// Each position goes on from the last one's: every step, across beats and
// measures, back in time or past a change of the meter, must give what
// dividing afresh gives.
TEST_F(PositionText, GoingOnFromTheLastPositionGivesWhatDividingGives) {
  const MeterWalk walks[] = {
      {96, 4, 2, 0, 0},
      {97, 3, 3, 0, 0},                              // 145 ticks a measure, 48 a beat: a fourth beat of one tick
      {480, 7, 4, 1000, 0},                          // before the change, then after it
      {3, 1, 2, 0, 0},                               // a beat of 3 ticks
      {1920, 4, 2, 0, 0},                            // tick numbers of four digits
      {1, 1, 6, 0, 0},                               // a measure of no ticks
      {96, 4, 2, INT32_MIN + 10, INT32_MAX - 1000},  // the distance to the change wraps
  };
  const int32_t steps[] = {0, 1, 0, 47, 1, 48, 49, 95, 96, 97, 2, 143, 144, 145, 383, 384, 385, 7, 1000, 0, 3};
  for (const MeterWalk& w : walks) {
    m.start(w.division);
    set_meter(m.state, m.division, w.numerator, w.power);
    m.state.change_tick = w.change_tick;
    int32_t tick = w.first_tick;
    auto expect_same = [&](int32_t at) {
      Meter fresh = m.state;
      fresh.position = {};
      fresh.table = MeterTable{};
      const std::string expected = position_text(fresh, m.division, at).str();
      SCOPED_TRACE(testing::Message() << w.division << " " << int(w.numerator) << "/" << int(w.power) << " at " << at);
      // Lines at one tick share a text; a text between them leaves the next line to make its own.
      EXPECT_EQ(m.line_position(at), expected);
      EXPECT_EQ(m.line_position(at), expected);
      EXPECT_EQ(m.position(at), expected);
      EXPECT_EQ(m.line_position(at), expected);
    };
    for (int round = 0; round < 3; ++round) {
      for (int32_t step : steps) {
        tick = tick <= INT32_MAX - step ? tick + step : tick;
        expect_same(tick);
      }
      expect_same(tick - 500);  // a new track starts lower
      tick -= 500;
    }
    m.state.change_measure = 7;  // a time signature at the tick
    expect_same(tick);
    m.state.change_tick = tick - 10;
    expect_same(tick);
    expect_same(tick + 1);
    set_meter(m.state, m.division, 2, 3);
    expect_same(tick + 2);
  }
}

TEST_F(PositionText, ZeroDivisionGivesAPositionPerTick) {
  m.start(0);
  EXPECT_EQ(m.position(5), "   6. 1. 1");
  m.start(1);
  set_meter(m.state, m.division, 1, 6);
  EXPECT_EQ(m.state.ticks_per_measure, 0);
  EXPECT_EQ(m.position(7), "   8. 1. 1");
}

TEST_F(PositionText, SumsWrapAsThirtyTwoBitValues) {
  m.start(96);
  m.state.change_measure = INT32_MAX;
  EXPECT_EQ(m.position(384), "-2147483648. 1. 1");
  m.state.change_measure = 1;
  m.state.change_tick = INT32_MIN;
  EXPECT_EQ(m.position(INT32_MAX), "   1. 1. 0") << "the difference wraps to -1";
}

struct GridCase {
  uint8_t numerator;
  uint8_t power;
  int32_t clocks;
  const char* text;
};

TEST(GridText, MeasuresBeatsAndClocksOfALength) {
  const GridCase cases[] = {
      {4, 2, 0, "  0. 0. 0"},   {4, 2, 1061, "  2. 3. 5"},        {4, 2, 383, "  0. 3.95"},
      {6, 3, 300, "  1. 0.12"}, {4, 2, 384 * 1234, "1234. 0. 0"}, {4, 2, -97, "  0.-1.-1"},
  };
  for (const GridCase& c : cases) {
    MeterRecords m;
    m.start(480);
    set_meter(m.state, m.division, c.numerator, c.power);
    EXPECT_EQ(grid_text(m.state, c.clocks).str(), c.text) << c.clocks;
  }
}

struct MeterCase {
  uint16_t division;
  uint8_t numerator;
  uint8_t power;
  int32_t beats, per_measure, per_beat, per_measure_at_96;
};

TEST(SetMeter, MeasureAndBeatLengthsAtTheDivision) {
  const MeterCase cases[] = {
      {96, 4, 2, 4, 384, 96, 384},
      {480, 6, 3, 6, 1440, 240, 288},
      {96, 3, 1, 3, 576, 192, 576},
      {96, 0, 2, 1, 96, 96, 96},
      {96, 2, 0, 2, 768, 384, 768},
      {480, 7, 4, 7, 840, 120, 168},
      {480, 5, 5, 5, 300, 60, 60},
      {480, 9, 6, 9, 270, 30, 54},
      {96, 4, 7, 4, 384, 96, 384},
      {96, 4, 255, 4, 384, 96, 384},
      {0, 4, 2, 4, 0, 0, 384},
      {1, 1, 6, 1, 0, 0, 6},
      {65535, 255, 0, 255, 66845700, 262140, 97920},
  };
  Meter meter;
  for (const MeterCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.division << " " << int(c.numerator) << "/" << int(c.power));
    set_meter(meter, c.division, c.numerator, c.power);
    EXPECT_EQ(meter.numerator, c.numerator);
    EXPECT_EQ(meter.denominator_power, c.power);
    EXPECT_EQ(meter.beats_per_measure, c.beats);
    EXPECT_EQ(meter.ticks_per_measure, c.per_measure);
    EXPECT_EQ(meter.ticks_per_beat, c.per_beat);
    EXPECT_EQ(meter.ticks_per_measure_at_96, c.per_measure_at_96);
  }
}

TEST(TimeSignature, ThirtySixthChangesTheMeterButIsNotRecorded) {
  MeterRecords m;
  m.start(96);
  for (int i = 1; i <= 35; ++i) {
    m.state.current_tick = i * 384;
    apply_time_signature(m.state, m.division, 4, 2);
  }
  ASSERT_EQ(m.table.count, 35);
  m.state.current_tick = 36 * 384;
  apply_time_signature(m.state, m.division, 3, 2);
  EXPECT_EQ(m.table.count, 35);
  EXPECT_EQ(m.table.entries[35].numerator, 4);
  EXPECT_EQ(m.state.beats_per_measure, 3);
}

TEST(TimeSignature, ZeroMeasureLengthKeepsCounting) {
  Meter meter;
  set_default_meter(meter, 0);
  meter.current_tick = 700;
  apply_time_signature(meter, 0, 4, 2);
  EXPECT_EQ(meter.change_measure, 701) << "a measure of no ticks is taken as one tick long";
}

TEST(MeterTableReset, EveryEntryGetsItsStartValues) {
  MeterTable table;
  table.count = 35;
  for (MeterEntry& e : table.entries) e = {5, 6, 7, 8};
  reset_meter_table(table);
  EXPECT_EQ(table.count, 0);
  for (int i = 1; i <= METER_TABLE_SIZE; ++i) {
    const MeterEntry& e = table.entries[i];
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

TEST(TrackMeasures, LastTickCountsTheBarItStartsOrEnds) {
  const MeasuresCase cases[] = {
      {96, 0, 1, 768, 2}, {96, 0, 1, 769, 3},      {96, 0, 1, 1536, 4},     {96, 0, 1, 1537, 5}, {96, 0, 1, 0, 1},
      {96, 0, 1, 1, 1},   {480, 1920, 2, 3840, 2}, {480, 1920, 2, 3841, 3}, {0, 0, 1, 10, 10},  // a measure of no ticks
                                                                                                // counts as one tick
  };
  for (const MeasuresCase& c : cases) {
    Meter meter;
    set_default_meter(meter, c.division);
    meter.change_tick = c.change_tick;
    meter.change_measure = c.change_measure;
    meter.current_tick = c.last_tick;
    EXPECT_EQ(track_measures_now(meter), c.measures) << c.division << " " << c.last_tick;
  }
}

TEST(TrackMeasures, ArithmeticWraps) {
  Meter meter;
  set_default_meter(meter, 96);
  meter.change_tick = 0;
  meter.current_tick = INT32_MIN;
  meter.change_measure = 1;
  EXPECT_EQ(track_measures_now(meter), (INT32_MAX / 384) + 1) << "INT32_MIN - 1 wraps to INT32_MAX";
}

struct DivideCase {
  int32_t value, divisor, quotient, remainder;
};

TEST(MeterDivide, TruncatesTowardZeroAndTakesZeroAsOne) {
  const DivideCase cases[] = {
      {7, 2, 3, 1},
      {-7, 2, -3, -1},
      {7, -2, -3, 1},
      {0, 5, 0, 0},
      {9, 0, 9, 0},
      {-9, 0, -9, 0},
      {INT32_MIN, -1, INT32_MIN, 0},
      {INT32_MIN, 1, INT32_MIN, 0},
  };
  for (const DivideCase& c : cases) {
    MeterQuotient q = meter_divide(c.value, c.divisor);
    EXPECT_EQ(q.quotient, c.quotient) << c.value << " / " << c.divisor;
    EXPECT_EQ(q.remainder, c.remainder) << c.value << " / " << c.divisor;
  }
}

// The kept reciprocal gives what the division gives, for any value and
// divisor, also when the divisor changes between two calls.
TEST(MeterDivide, TheKeptReciprocalDividesExactly) {
  const int32_t divisors[] = {-5, 0, 1, 2, 3, 7, 96, 384, 480 * 7, 65535 * 16, 1 << 30, INT32_MAX - 1, INT32_MAX};
  const int32_t values[] = {INT32_MIN, -1, 0, 1, 2, 95, 96, 97, 383, 384, 1 << 30, INT32_MAX - 1, INT32_MAX};
  KeptDivisor kept;
  for (int32_t divisor : divisors) {
    for (int32_t value : values) {
      for (int32_t step = 0; step < 3; ++step) {
        const int32_t v = value >= 0 && value <= INT32_MAX - 2 ? value + step : value;
        const MeterQuotient expected = meter_divide(v, divisor);
        const MeterQuotient got = meter_divide(v, divisor, kept);
        EXPECT_EQ(got.quotient, expected.quotient) << v << " / " << divisor;
        EXPECT_EQ(got.remainder, expected.remainder) << v << " / " << divisor;
      }
    }
  }
  // Every value below a few measures, by the lengths a listing meets.
  for (int32_t divisor = 2; divisor <= 2000; divisor += 37)
    for (int32_t v = 0; v < 20000; v += 7) {
      ASSERT_EQ(meter_divide(v, divisor, kept).quotient, v / divisor) << v << " / " << divisor;
      ASSERT_EQ(meter_divide(v, divisor, kept).remainder, v % divisor) << v << " / " << divisor;
    }
}

}  // namespace
