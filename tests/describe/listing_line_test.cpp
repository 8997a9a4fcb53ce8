#include "describe/listing_line.h"

#include <gtest/gtest.h>

#include "analysis/summary.h"
#include "describe/meta_text.h"
#include "support/smf_fixture.h"

namespace {

struct ListingFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  // The per-file defaults at this division, from tick 0 with measure 1.
  void start(uint16_t division) {
    p.header.division = division;
    set_file_defaults(p);
    reset_meter_table(p);
    p.meter.change_tick = 0;
    p.meter.change_measure = 1;
  }
  void add_entry(int32_t tick, int32_t measure, int32_t numerator, int32_t power) {
    MeterTable& table = p.meter_table;
    ++table.count;
    table.entries[table.count] = {tick, measure, numerator, power};
  }
  void open(const std::string& hex) {
    if (p.input.file != NO_FILE) check_io(stream_close(p.input, p.files));
    open_event_bytes(t, hex);
  }
};

struct PositionCase {
  uint16_t division;
  int32_t tick;
  const char* text;
};

using PositionText = ListingFixture;

TEST_F(PositionText, DefaultMeterWithAnEmptyTable) {
  const PositionCase cases[] = {
      {96, 0, "   1. 1. 1"},    {96, 95, "   1. 1.96"},    {96, 96, "   1. 2. 1"},   {96, 384, "   2. 1. 1"},
      {96, 383, "   1. 4.96"},  {480, 0, "   1. 1.  1"},  {480, 1919, "   1. 4.480"}, {480, 1920, "   2. 1.  1"},
      {99, 0, "   1. 1. 1"},    {100, 0, "   1. 1.  1"},   // the tick field widens above 99 ticks per beat
      {96, 384 * 9999, "10000. 1. 1"},
  };
  for (const PositionCase& c : cases) {
    start(c.division);
    EXPECT_EQ(position_text(p, c.tick).str(), c.text) << c.division << " " << c.tick;
  }
}

TEST_F(PositionText, TableEntryBeforeTheEventGivesTheMeter) {
  start(480);
  add_entry(0, 1, 4, 2);
  add_entry(1920, 2, 3, 2);
  const PositionCase cases[] = {
      {480, 1919, "   1. 4.480"},
      {480, 1920, "   2. 1.  1"},  // still the first entry at the tick of the second
      {480, 3360, "   3. 1.  1"},  // the second
      {480, 3359, "   2. 3.480"},
  };
  for (const PositionCase& c : cases) EXPECT_EQ(position_text(p, c.tick).str(), c.text) << c.tick;
  EXPECT_EQ(p.meter.ticks_per_measure, 1440) << "the meter stays loaded from the entry";
  EXPECT_EQ(p.meter.change_tick, 1920);
}

TEST_F(PositionText, EventBeforeTheFirstChangeGivesNegativeParts) {
  start(480);
  add_entry(960, 1, 4, 2);
  EXPECT_EQ(position_text(p, 0).str(), "   1.-1.  1");
  EXPECT_EQ(position_text(p, -1000).str(), "   0. 1.-39");
}

TEST_F(PositionText, SearchEndsAtTheLastOfThirtyFiveEntries) {
  start(96);
  for (int i = 1; i <= METER_TABLE_SIZE; ++i) add_entry(i * 1000, i, i % 7 + 1, 2);
  position_text(p, 1000000);
  EXPECT_EQ(p.meter.change_tick, 35000);
  EXPECT_EQ(p.meter.numerator, 35 % 7 + 1);
}

TEST_F(PositionText, UnorderedTableIsSearchedInItsOrder) {
  start(96);
  add_entry(0, 1, 4, 2);
  add_entry(5000, 9, 3, 2);
  add_entry(1000, 3, 2, 2);
  position_text(p, 3000);
  EXPECT_EQ(p.meter.change_tick, 0) << "the second entry does not lie below the tick";
}

// Each event's search goes on from the last one's: a walk of rising and
// falling ticks, entries added on the way and a reset must all give what a
// search from the first entry gives.
TEST_F(PositionText, EverySearchGivesWhatASearchFromTheStartGives) {
  TestProgram fresh_program;
  Program& fresh = fresh_program.p();
  auto fill = [&](Program& q, std::initializer_list<MeterEntry> entries) {
    q.header.division = 96;
    set_file_defaults(q);
    reset_meter_table(q);
    for (const MeterEntry& e : entries) q.meter_table.entries[++q.meter_table.count] = e;
  };
  auto expect_same = [&](int32_t tick) {
    fresh.meter_table.search_resets = UINT32_MAX - 1;  // a search from the start
    EXPECT_EQ(position_text(p, tick).str(), position_text(fresh, tick).str()) << tick;
    EXPECT_EQ(p.meter.change_tick, fresh.meter.change_tick) << tick;
  };
  const std::initializer_list<MeterEntry> unordered = {{0, 1, 4, 2}, {5000, 9, 3, 2}, {1000, 3, 2, 2}, {8000, 12, 6, 3}};
  fill(p, unordered);
  fill(fresh, unordered);
  for (int32_t tick : {0, 999, 1000, 3000, 5001, 7999, 8001, 2000, 9000}) expect_same(tick);
  add_entry(9500, 14, 5, 2);
  fresh.meter_table.entries[++fresh.meter_table.count] = {9500, 14, 5, 2};
  for (int32_t tick : {9400, 9600, 20000}) expect_same(tick);
  const std::initializer_list<MeterEntry> other = {{0, 1, 3, 2}, {30000, 2, 7, 3}, {200, 3, 2, 2},
                                                   {300, 4, 5, 2}, {400, 5, 4, 2}, {500, 6, 3, 2}};
  fill(p, other);
  fill(fresh, other);
  for (int32_t tick : {25000, 50, 150, 450}) expect_same(tick);
}

TEST_F(PositionText, ZeroDivisionGivesAPositionPerTick) {
  start(0);
  EXPECT_EQ(position_text(p, 5).str(), "   6. 1. 1");
  start(1);
  set_meter(p, 1, 6);
  EXPECT_EQ(p.meter.ticks_per_measure, 0);
  EXPECT_EQ(position_text(p, 7).str(), "   8. 1. 1");
}

TEST_F(PositionText, SumsWrapAsThirtyTwoBitValues) {
  start(96);
  p.meter.change_measure = INT32_MAX;
  EXPECT_EQ(position_text(p, 384).str(), "-2147483648. 1. 1");
  p.meter.change_measure = 1;
  p.meter.change_tick = INT32_MIN;
  EXPECT_EQ(position_text(p, INT32_MAX).str(), "   1. 1. 0") << "the difference wraps to -1";
}

struct GridCase {
  uint8_t numerator;
  uint8_t power;
  int32_t clocks;
  const char* text;
};

using GridText = ListingFixture;

TEST_F(GridText, MeasuresBeatsAndClocksOfALength) {
  const GridCase cases[] = {
      {4, 2, 0, "  0. 0. 0"},    {4, 2, 1061, "  2. 3. 5"},    {4, 2, 383, "  0. 3.95"},
      {6, 3, 300, "  1. 0.12"},  {4, 2, 384 * 1234, "1234. 0. 0"}, {4, 2, -97, "  0.-1.-1"},
  };
  for (const GridCase& c : cases) {
    start(480);
    set_meter(p, c.numerator, c.power);
    EXPECT_EQ(grid_text(p, c.clocks).str(), c.text) << c.clocks;
  }
}

using LineEmitters = ListingFixture;

TEST_F(LineEmitters, ScreenAndPrinterGetTheSameCharacters) {
  for (Sink sink : {Sink::Screen, Sink::Printer}) {
    open("3C 40  07 64");
    p.event.status = 0x91;
    emit_channel_line(p, sink, 0x91);
    p.event.status = 0xB1;
    emit_channel_line(p, sink, 0xB1);
    sink_line_end(p, sink);
  }
  const std::string line = "Note On:  Ch 2  C4  Vel:  64  CH  2           Volume Pedal 100  ";
  EXPECT_EQ(t.printer.output, line + "\n");
  EXPECT_EQ(t.row(1, 1, static_cast<int>(line.size())), line);
  EXPECT_EQ(console_row(p.console), 2) << "the screen line end breaks the line";
  EXPECT_EQ(console_column(p.console), 1);
}

TEST_F(LineEmitters, NoteMessagesSetTheNoteOnModeOthersLeaveIt) {
  struct Step {
    uint8_t status;
    const char* bytes;
    bool note_on_mode;
    uint8_t last_velocity;
  };
  const Step steps[] = {
      {0x80, "3C 20", false, 0x20}, {0xA0, "3C 55", false, 0x20}, {0xB0, "07 66", false, 0x20},
      {0x90, "3C 30", true, 0x30},  {0xA0, "3C 00", true, 0x30},  {0x90, "3C 00", true, 0x00},
  };
  p.event.note_on_mode = true;
  for (const Step& s : steps) {
    open(s.bytes);
    p.event.status = s.status;
    emit_channel_line(p, Sink::Printer, s.status);
    EXPECT_EQ(p.event.note_on_mode, s.note_on_mode) << s.bytes;
    EXPECT_EQ(p.event.last_velocity, s.last_velocity) << s.bytes;
  }
}

struct OrphanCase {
  bool note_on_mode;
  const char* bytes;
  const char* text;
};

TEST_F(LineEmitters, OrphanPairShowsAsOneMoreNoteOfTheLastNoteOn) {
  const OrphanCase cases[] = {
      {true, "40", "Note:           C4  Vel:  64    0. 0. 0"},
      {true, "00", ""},   // a velocity of 0
      {false, "40", ""},  // the last note message was a note off
  };
  for (const OrphanCase& c : cases) {
    start(96);
    t.printer.output.clear();
    open(std::string(c.bytes) + " 5A");
    p.event.note_on_mode = c.note_on_mode;
    emit_orphan_note_line(p, Sink::Printer, 0x3C);
    EXPECT_EQ(t.printer.output, c.text) << c.bytes;
    EXPECT_EQ(stream_position(p.input), 1) << "the pair's second byte is read either way";
    EXPECT_EQ(p.event.last_velocity, hex_bytes(c.bytes)[0]);
  }
}

TEST_F(LineEmitters, FirstOrphanOfATrackIsShown) {
  start(96);
  open("00 3C 40");
  begin_track_events(p.event);
  p.event.note_on_mode = false;
  begin_track_events(p.event);
  read_vlq(p.input);
  ASSERT_EQ(read_event_start(p.input, p.event), EventKind::Orphan);
  emit_orphan_note_line(p, Sink::Printer, p.event.first_byte);
  EXPECT_EQ(t.printer.output, "Note:           C4  Vel:  64    0. 0. 0");
}

TEST_F(LineEmitters, SysexAndMetaLines) {
  open("05 43 10 4C 00 F7  51 03 07 A1 20");
  emit_sysex_line(p, Sink::Printer);
  EXPECT_EQ(stream_position(p.input), 6);
  sink_line_end(p, Sink::Printer);
  emit_meta_line(p, Sink::Printer);
  EXPECT_EQ(t.printer.output, "System Exclusive Msg\nSet Tempo        120");
  EXPECT_EQ(p.results.current_tempo, 120);
}

}  // namespace
