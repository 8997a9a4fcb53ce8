/*
 * Checks the table that show_track_table draws from the summary slots of a type 1 file. The tests
 * fill the header and slots by hand instead of scanning a file, draw the table, and compare its
 * rows, the two information lines and the intensities. fill_slots sets the values that track_row
 * then turns into the row expected for a track.
 */
#include <gtest/gtest.h>

#include <string>

#include "screens/scans.h"
#include "support/listing_fixture.h"

namespace {

std::string padded(int64_t value, int width) { return number_text(value, width).str(); }

// Slot t: channel t mod 16, t notes, program t + 10, "Part t " as its description.
void fill_slots(TestProgram& t, int16_t tracks) {
  Program& p = t.p();
  p.file.header.format = 1;
  p.file.header.track_count = tracks;
  p.file.header.division = 96;
  p.selection.selected_name = Text("SONG");
  // Slots past the track count are filled too, so a row drawn beyond it would show up as text.
  for (int k = 1; k < SUMMARY_SLOTS; ++k) {
    TrackSummary& slot = p.file.summary.slots[k];
    slot.channel = static_cast<uint8_t>(k % 16);
    slot.notes = k;
    slot.events = 0;
    slot.program = static_cast<uint8_t>(k + 10);
    slot.description = Text("Part ").add_number(k).add(" ");
  }
}

std::string track_row(TestProgram& t, int k) {
  const TrackSummary& slot = t.p().file.summary.slots[k];
  std::string program = slot.program == NO_PROGRAM ? "  --" : padded(slot.program, 4);
  // The channel is stored from 0 and shown from 1: track 2 as filled above has channel 2, shown as
  // 3, and program 12.
  return padded(k, 2) + padded(slot.channel + 1, 3) + padded(slot.notes, 6) + program + "  " + slot.description.str();
}

}  // namespace

TEST(TrackTable, RowsAndInformationLinesByTrackCount) {
  struct Case {
    int16_t tracks;
    int name_row, format_row;
  };
  // Up to 17 tracks the name line is at row tracks + 3; 18 sets it back to row 4. From 19 on the
  // information lines sit below the tracks of the right half: 33 gives 33 - 14 = 19, and from 35
  // on they stay at rows 21 and 22.
  const Case cases[] = {{1, 4, 6},    {3, 6, 8},    {17, 20, 22}, {18, 4, 6},   {19, 5, 7},
                        {33, 19, 21}, {34, 20, 21}, {35, 21, 22}, {36, 21, 22}, {40, 21, 22}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tracks);
    TestProgram t;
    open_screen(t);
    fill_slots(t, c.tracks);
    show_track_table(t.p(), 2);

    EXPECT_EQ(window_row(t, 2, 2, 29), "Tk Ch Notes Prog Description");
    EXPECT_EQ(window_row(t, 2, 41, 68), c.tracks > 18 ? "Tk Ch Notes Prog Description" : std::string(28, ' '));
    int shown = c.tracks > 36 ? 36 : c.tracks;
    for (int k = 2; k <= shown; ++k) {
      std::string expected = track_row(t, k);
      // Track 18 is in row 19 at the left and track 19 in row 3 at the right; track 1 has no row
      // here.
      int column = k <= 18 ? 2 : 41;
      int row = k <= 18 ? k + 1 : k - 16;
      EXPECT_EQ(window_row(t, row, column, column + static_cast<int>(expected.size()) - 1), expected) << k;
    }
    if (shown < 18) {
      EXPECT_EQ(window_row(t, shown + 2, 2, 3), "  ") << "nothing below the last track";
    }

    std::string name_line = "SONG     Resolution: 96 ppq";
    std::string format_line = "Midi File Type: 1" + padded(c.tracks, 6) + " Tracks";
    EXPECT_EQ(window_row(t, c.name_row, 41, 40 + static_cast<int>(name_line.size())), name_line);
    EXPECT_EQ(window_row(t, c.format_row, 41, 40 + static_cast<int>(format_line.size())), format_line);
    EXPECT_EQ(window_attribute(t, 41, c.name_row) & 0x0F, 11);
    EXPECT_EQ(window_attribute(t, 41, c.format_row) & 0x0F, 10);
    EXPECT_EQ(console_column(t.p().console), 1);
    EXPECT_EQ(console_row(t.p().console), 21);
  }
}

TEST(TrackTable, EmptyTracksInLowIntensityAndNoProgram) {
  TestProgram t;
  open_screen(t);
  fill_slots(t, 4);
  TrackSummary& tempo_track = t.p().file.summary.slots[2];
  tempo_track.notes = 0;
  tempo_track.events = 0;
  tempo_track.channel = 0;
  tempo_track.program = NO_PROGRAM;
  TrackSummary& controllers = t.p().file.summary.slots[3];
  controllers.notes = 0;
  // Low intensity needs notes and events both at zero; five events keep this track high.
  controllers.events = 5;
  show_track_table(t.p(), 2);

  EXPECT_EQ(window_row(t, 3, 2, 25), " 2  1     0  --  Part 2 ");
  EXPECT_TRUE(high_intensity(window_attribute(t, 3, 3))) << "the track number stays high";
  EXPECT_FALSE(high_intensity(window_attribute(t, 6, 3)));
  EXPECT_FALSE(high_intensity(window_attribute(t, 20, 3)));
  EXPECT_TRUE(high_intensity(window_attribute(t, 6, 4))) << "controllers without notes are not empty";
}
