/*
 * Checks the scans of Standard MIDI Files of type 0 and type 1 against small files built in
 * memory. A test writes its bytes with SmfBuilder, opens them with open_selected_file, runs a
 * scan, and then compares the text window, the summary slots or the results held in the Program.
 * The two scans number the slots differently: type 0 uses the zero-based channel as the index,
 * type 1 the track number counted from 1. Builder channels are zero-based, while the window shows
 * them plus one.
 */
#include "screens/scans.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/listing_fixture.h"

namespace {

// The work window's rows, trailing blanks cut.
std::vector<std::string> window_lines(const TestProgram& t) {
  std::vector<std::string> lines;
  for (int r = 1; r <= 23; ++r) {
    std::string line = window_row(t, r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Whether the window shows these lines one below the other.
bool shows_lines(const TestProgram& t, const std::vector<std::string>& expected) {
  std::vector<std::string> lines = window_lines(t);
  // Adding on the left avoids unsigned underflow: 24 expected lines against 23 rows give 24 <= 23,
  // so the loop never starts and the answer is false. An empty list matches at once.
  for (size_t first = 0; first + expected.size() <= lines.size(); ++first) {
    size_t n = 0;
    while (n < expected.size() && lines[first + n] == expected[n]) ++n;
    if (n == expected.size()) return true;
  }
  return false;
}

struct Placed {
  int row, column;
  std::string text;
};

// N is deduced from the array, so a table can gain or lose entries without a count to update.
// Placed holds the row first, whereas window_attribute takes the column first.
template <size_t N>
void expect_placed(const TestProgram& t, const Placed (&placed)[N]) {
  for (const Placed& p : placed) EXPECT_EQ(window_text(t, p.row, p.column, p.text), p.text) << p.row << "," << p.column;
}

std::string screen_dump(const TestProgram& t) {
  std::string out;
  for (const std::string& line : window_lines(t)) out += "|" + line + "\n";
  return out;
}

// Channel 1: programs 5 then 7, a note and a note-on of velocity 0; channel 3:
// a sostenuto pedal and no notes; channel 10: a note and a pitch wheel.
Bytes mixed_type0() {
  // The first note ends at tick 96 and the end of track follows 1536 - 96 ticks later, so the
  // track is 1536 ticks long. At 96 ticks a quarter note and four quarters a measure that is 1536
  // / 384 = 4 measures.
  return SmfBuilder(0, 96)
      .track()
      .program(0, 0, 5)
      .program(0, 0, 7)
      .note_on(0, 0, 60, 64)
      .note_on(96, 0, 60, 0)
      .control(0, 2, 66, 127)
      .note_on(0, 9, 36, 100)
      .pitch_wheel(0, 9, 0, 64)
      .end_of_track(1536 - 96)
      .bytes();
}

}  // namespace

TEST(Type0Scan, ChannelSummaryOfUsedAndUnusedChannels) {
  TestProgram t;
  open_selected_file(t, mixed_type0());
  // Must be set before the scan draws the list. Channel 3 below still counts the filtered pedal as
  // one event.
  t.p().file.filters.allowed[4] = false;  // sostenuto pedal filtered
  scan_type0(t.p(), ScanFor::Listing);
  SCOPED_TRACE(screen_dump(t));

  const Placed headings[] = {
      {2, 2, "SONG   Standard Midi File Type: 0    1 Tracks    Resolution: 96 ppq"},
      {4, 1, " Channel  Prog   Notes   Events"},
      {4, 40, "Channel  Prog   Notes   Events"},
      {15, 1, " Tempo: 120    Measures: 4     "},
      // Used categories in their fixed order: program change, pitch bend, sostenuto.
      {17, 1, " Controllers: ProgChng  PtchBend  SostPed  "},
  };
  expect_placed(t, headings);
  EXPECT_EQ(window_attribute(t, 2, 2) & 0x0F, 11);
  EXPECT_EQ(window_attribute(t, 10, 2) & 0x0F, 10);

  struct Entry {
    int row, column;
    const char* text;
    bool used;
  };
  // Channels 1 to 8 fill rows 6 to 13 at the left and channels 9 to 16 the same rows at column 40.
  // Channel 1 counts both of its program changes as events but shows the first program, 5.
  const Entry entries[] = {
      {6, 1, " Chan  1     5       1       2", true},   // the first program; velocity 0 is no note
      {6, 40, "Chan xx    --       0       0", false},  // channel 9
      {7, 1, " Chan xx    --       0       0", false},  // channel 2
      {7, 40, "Chan 10    --       1       1", true},
      {8, 1, " Chan  3    --       0       1", true},    // controllers and no notes: used
      {13, 40, "Chan xx    --       0       0", false},  // channel 16
  };
  for (const Entry& e : entries) {
    EXPECT_EQ(window_text(t, e.row, e.column, e.text), e.text) << e.row << "," << e.column;
    EXPECT_EQ(high_intensity(window_attribute(t, e.column + 2, e.row)), e.used) << e.text;
  }

  EXPECT_EQ(t.p().file.results.first_tempo, 120) << "the default tempo is what a conversion reads";
  // " Controllers: " takes columns 1 to 14, so ProgChng starts at 15 and SostPed, two ten-column
  // names later, at 35.
  EXPECT_TRUE(high_intensity(window_attribute(t, 15, 17)));
  EXPECT_FALSE(high_intensity(window_attribute(t, 35, 17))) << "a filtered category is shown in low intensity";
  EXPECT_EQ(t.p().listing.listing_line_count, 4);

  const SummaryTable& s = t.p().file.summary;
  EXPECT_EQ(s.slots[0].channel, 0);
  EXPECT_EQ(s.slots[2].channel, 2);
  EXPECT_EQ(s.slots[9].channel, 9);
  for (int c : {1, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17}) {
    EXPECT_EQ(s.slots[c].channel, NO_CHANNEL) << c;
    EXPECT_EQ(s.slots[c].notes, 0) << c;
  }
}

// A tempo of 600000 microseconds a quarter note gives 60000000 / 600000 = 100 beats a minute. The
// track lasts 96 ticks, a quarter of a measure, and is rounded up to one.
TEST(Type0Scan, OnlyChannelTenAndATempo) {
  TestProgram t;
  open_selected_file(t, SmfBuilder(0, 96)
                            .track()
                            .tempo(0, 600000)
                            .note_on(0, 9, 36, 100)
                            .control(0, 9, 66, 127)
                            .note_off(96, 9, 36)
                            .end_of_track()
                            .bytes());
  t.p().file.input.block_size = INPUT_BLOCK_SMALL;
  scan_type0(t.p(), ScanFor::Listing);
  SCOPED_TRACE(screen_dump(t));

  const Placed placed[] = {
      {7, 40, "Chan 10    --       1       1"},
      {15, 1, " Tempo: 100    Measures: 1"},
      {17, 1, " Controllers: SostPed  "},  // no program change, no ProgChng
  };
  expect_placed(t, placed);
  EXPECT_TRUE(high_intensity(window_attribute(t, 42, 7)));
  // Eight rows of two cells make sixteen channels; all but channel 10 must read as unused, which
  // leaves 15.
  int unused = 0;
  for (int row = 6; row <= 13; ++row) {
    if (window_row(t, row, 1, 30) == " Chan xx    --       0       0") {
      EXPECT_FALSE(high_intensity(window_attribute(t, 3, row))) << row;
      ++unused;
    }
    if (window_row(t, row, 40, 68) == "Chan xx    --       0       0") {
      EXPECT_FALSE(high_intensity(window_attribute(t, 42, row))) << row;
      ++unused;
    }
  }
  EXPECT_EQ(unused, 15);
  // The screen's scan reads in the large block; the scan itself puts back the block size found.
  EXPECT_EQ(t.p().file.input.block_size, INPUT_BLOCK_LARGE);
  t.p().file.input.block_size = INPUT_BLOCK_SMALL;
  scan_type0_file(t.p().file, nullptr);
  EXPECT_EQ(t.p().file.input.block_size, INPUT_BLOCK_SMALL) << "the block size found is put back";
}

TEST(Type0Scan, TrackLengthInMeasures) {
  struct Case {
    uint16_t division;
    uint32_t end_tick;
    int32_t measures;
  };
  // A measure is four quarter notes, 1536 ticks at division 384 and 384 ticks at division 96. One
  // tick over starts a new measure, so 1537 gives 2 and 769 gives 3, and a track that ends at tick
  // 0 still counts as one.
  const Case cases[] = {{384, 1536, 1}, {384, 1537, 2}, {96, 768, 2}, {96, 769, 3}, {96, 0, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.division) + " " + std::to_string(c.end_tick));
    TestProgram t;
    open_selected_file(t, SmfBuilder(0, c.division).track().note_on(0, 0, 60, 64).end_of_track(c.end_tick).bytes());
    scan_type0(t.p(), ScanFor::Listing);
    EXPECT_EQ(t.p().file.results.measure_count, c.measures);
  }
}

namespace {

Bytes six_track_type1() {
  SmfBuilder b(1, 96);
  // The time signature's 2 is a power of two, so this is 3/4 and a measure has 3 * 96 = 288 ticks.
  b.track().tempo(0, 600000).time_signature(0, 3, 2).end_of_track();
  // Drum notes of the Roland map alone (46 and 36 to 39 are outside the Yamaha map); the longest track.
  b.track().text(0, 3, "Drums");
  for (uint8_t n : {uint8_t{36}, uint8_t{38}, uint8_t{42}, uint8_t{46}}) b.note_on(0, 9, n, 100).note_off(96, 9, n);
  // Four notes of 96 ticks take 384, and the rest brings the track to 1152 ticks, 1152 / 288 = 4
  // measures.
  b.end_of_track(1152 - 4 * 96);
  b.track().text(0, 3, "Kit");
  for (uint8_t n : {uint8_t{40}, uint8_t{42}, uint8_t{45}, uint8_t{48}}) b.note_on(0, 9, n, 100).note_off(96, 9, n);
  b.end_of_track();
  // First channel message on channel 3, later ones on channel 4.
  b.track().text(0, 3, "Piano").text(0, 3, "Grand").text(0, 4, "GM1").program(0, 2, 5).program(0, 3, 7);
  b.note_on(0, 3, 30, 64).note_on(0, 3, 60, 64).note_on(0, 3, 62, 0).end_of_track();
  b.track().text(0, 6, "Verse").control(0, 4, 7, 100).end_of_track();
  // Note 55 is on channel 1, yet the listing marks this track as Yamaha: the mark does not depend
  // on channel 10.
  b.track().note_on(0, 0, 55, 64).end_of_track();
  return b.bytes();
}

}  // namespace

TEST(Type1Scan, TrackLinesNoteCountsAndDrumMarks) {
  TestProgram t;
  open_selected_file(t, six_track_type1());
  clear_window(t.p().screen);
  scan_type1(t.p(), ScanFor::Listing);
  SCOPED_TRACE(screen_dump(t));

  // Tracks 1 and 5 hold no notes and therefore get no NoteCount line. Whole lines are compared, so
  // a wrong extra mark behind a count fails too.
  EXPECT_TRUE(shows_lines(t, {" Track # 1",
                              " Track # 2",
                              " Seq/Track Name:  Drums",
                              " NoteCount: 4 ** Roland **",
                              " Track # 3",
                              " Seq/Track Name:  Kit",
                              " NoteCount: 4 ** Roland ** ** Yamaha **",
                              " Track # 4",
                              " Seq/Track Name:  Piano",
                              " Seq/Track Name:  Grand",
                              " Instrument Name: GM1",
                              " NoteCount: 2",
                              " Track # 5",
                              " Marker Pointer:  Verse",
                              " Track # 6",
                              " NoteCount: 1 ** Yamaha **",
                              "",
                              " Tempo: 100    Measures: 4",
                              "",
                              " Controllers: ProgChng  VolPed"}));
}

TEST(Type1Scan, SlotsHoldChannelProgramCountsAndDescription) {
  TestProgram t;
  open_selected_file(t, six_track_type1());
  scan_type1(t.p(), ScanFor::Listing);

  struct SlotCase {
    int slot;
    uint8_t channel, program;
    int32_t notes, events;
    const char* description;
  };
  // Program changes and controllers count as events, tempo and time signature do not, hence 2 for
  // track 4, 1 for track 5 and 0 for track 1. A blank follows each text in the description.
  const SlotCase cases[] = {
      {1, 0, NO_PROGRAM, 0, 0, ""},  // a conductor track gets channel 0
      {2, 9, NO_PROGRAM, 4, 0, "Drums "},  {3, 9, NO_PROGRAM, 4, 0, "Kit "},
      {4, 2, 5, 2, 2, "Piano Grand GM1 "},  // the first channel and program; velocity 0 is no note
      {5, 4, NO_PROGRAM, 0, 1, "Verse "},   // no names: the other texts
      {6, 0, NO_PROGRAM, 1, 0, ""},
  };
  const SummaryTable& s = t.p().file.summary;
  for (const SlotCase& c : cases) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(s.slots[c.slot].channel, c.channel);
    EXPECT_EQ(s.slots[c.slot].program, c.program);
    EXPECT_EQ(s.slots[c.slot].notes, c.notes);
    EXPECT_EQ(s.slots[c.slot].events, c.events);
    EXPECT_EQ(s.slots[c.slot].description.view(), c.description);
    EXPECT_EQ(s.slots[c.slot].data_start, s.slots[c.slot].chunk_start + 8);
  }
  // The header chunk is 8 bytes plus 6 of data, which puts the first track at offset 14.
  EXPECT_EQ(s.slots[1].chunk_start, 14);
  EXPECT_EQ(t.p().file.results.measure_count, 4) << "the longest track, measured in the first track's 3/4";
  EXPECT_EQ(t.p().file.walk.next_chunk_position, static_cast<int32_t>(six_track_type1().size()));
}

TEST(Type1Scan, DescriptionIsCutAtSixty) {
  TestProgram t;
  std::string name(70, 'x');
  open_selected_file(t, SmfBuilder(1, 96).track().text(0, 3, name).end_of_track().bytes());
  scan_type1(t.p(), ScanFor::Listing);
  // Neither the last ten letters nor the blank that follows a shorter text gets in.
  EXPECT_EQ(t.p().file.summary.slots[1].description.view(), std::string(60, 'x'));
}

// A track without End of Track runs past its chunk; the tracks after it are
// still read to their own chunk ends, so none of their notes is lost.
TEST(Type1Scan, TracksAfterAnOverrunKeepTheirOwnChunkEnds) {
  SmfBuilder b(1, 96);
  b.track().note_on(0, 0, 60, 64).note_off(96, 0, 60);
  b.track().note_on(0, 1, 60, 64).note_on(96, 1, 62, 64).note_on(96, 1, 64, 64).end_of_track();
  b.track().note_on(0, 2, 60, 64).note_on(96, 2, 62, 64).end_of_track();
  TestProgram t;
  open_selected_file(t, b.bytes());
  scan_type1(t.p(), ScanFor::Listing);
  EXPECT_EQ(t.p().file.summary.slots[2].notes, 3);
  EXPECT_EQ(t.p().file.summary.slots[3].notes, 2);
  EXPECT_EQ(t.p().file.summary.slots[3].channel, 2);
}

// The last track declares far more bytes than the file holds: the scan ends
// with the file's data and counts no note from the bytes a read past the end gives.
TEST(Type1Scan, FileEndingBeforeTheDeclaredLength) {
  // The three notes start at ticks 0, 96 and 192, short of the 384 ticks of a measure, so the
  // length is one.
  Bytes bytes = SmfBuilder(1, 96)
                    .track()
                    .chunk_length(0x0100003B)
                    .note_on(0, 0, 60, 64)
                    .note_on(96, 0, 62, 64)
                    .note_on(96, 0, 64, 64)
                    .bytes();
  TestProgram t;
  open_selected_file(t, bytes);
  scan_type1(t.p(), ScanFor::Listing);
  EXPECT_EQ(t.p().file.summary.slots[1].notes, 3);
  EXPECT_EQ(t.p().file.results.measure_count, 1);
}

TEST(Type1Scan, MoreThanNinetyNineTracksStopAtTheLastSlot) {
  SmfBuilder b(1, 96);
  // Notes run from 21 to 121, inside the MIDI range. Track 99 has note 119, which brings no drum
  // mark, so its count line ends after the number.
  for (int k = 1; k <= 101; ++k) b.track().note_on(0, 0, static_cast<uint8_t>(20 + k), 64).end_of_track();
  TestProgram t;
  open_selected_file(t, b.bytes());
  clear_window(t.p().screen);
  scan_type1(t.p(), ScanFor::Listing);
  SCOPED_TRACE(screen_dump(t));
  EXPECT_EQ(tracks_to_walk(t.p().file.header), 99);
  EXPECT_EQ(t.p().file.summary.slots[99].notes, 1);
  EXPECT_TRUE(shows_lines(t, {" Track # 99", " NoteCount: 1", " Only the first 99 tracks are read."}));
}

TEST(Type1Scan, NoTracksAtAll) {
  TestProgram t;
  // Without a track the length is 0 measures, unlike the one measure given to a track ending at
  // tick 0.
  open_selected_file(t, SmfBuilder(1, 96).track_count(0).bytes());
  clear_window(t.p().screen);
  scan_type1(t.p(), ScanFor::Listing);
  EXPECT_TRUE(shows_lines(t, {" Please wait - reading tracks . . .", "", " Tempo: 120    Measures: 0"}));
}

// The division's top bit selects SMPTE time: its high byte 0xE7 is -25 as a signed byte, the frame
// rate, and its low byte 0x28 is 40 ticks a frame. 2540 / 40 is 63 frames and 20 ticks, and 63 /
// 25 is 2 seconds and 13 frames.
TEST(Type0Scan, AnSmpteFileShowsItsFramesAndItsLengthAsATime) {
  TestProgram t;
  // 25 fps, 40 ticks a frame: 2540 ticks are 2 seconds, 13 frames and 20 ticks.
  open_selected_file(t,
                     SmfBuilder(0, 0xE728).track().note_on(0, 0, 60, 64).note_off(2540, 0, 60).end_of_track().bytes());
  scan_type0(t.p(), ScanFor::Listing);
  SCOPED_TRACE(screen_dump(t));
  const Placed placed[] = {
      {2, 2, "SONG   Type: 0    1 Tracks    SMPTE 25 fps, 40 ticks per frame"},
      {15, 1, " Tempo: 120    Length: 00:00:02:13.20    "},
  };
  expect_placed(t, placed);
}
