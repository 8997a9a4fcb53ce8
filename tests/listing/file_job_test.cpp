/*
 * Runs the file job on small MIDI files built in memory and checks the listing it leaves on the
 * screen or sends to the printer. A test opens the bytes as the selected file, queues the keys,
 * and then calls run_job or, past the printer question, list_to_printer. The keys must be queued
 * first, because a wait without a key throws, which run_job turns into false. Screen checks see
 * just the rows still in the work window, while printer checks read the whole collected output.
 * Expected positions are worked out for division 96 in 4/4, so a bar is 384 ticks.
 */
#include "listing/file_job.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "listing/listing_sink.h"
#include "printout/printed_listing.h"
#include "screens/scans.h"
#include "support/listing_fixture.h"

namespace {

// The position text of a tick in 4/4 at division 96.
std::string position(int tick) {
  // The widths add up to 10 characters and the terminator for the ticks used here, which fits in
  // 16.
  char text[16];
  // Bar, beat and tick all count from 1. Tick 336 gives 336 / 384 + 1 = 1, 336 / 96 + 1 = 4 and
  // 336 % 96 + 1 = 49, so the text is "   1. 4.49".
  std::snprintf(text, sizeof text, "%4d.%2d.%2d", tick / 384 + 1, tick % 384 / 96 + 1, tick % 96 + 1);
  return text;
}

// The listing line of a note on of channel 1, 2, ...
std::string note_line(int tick, int channel) {
  // The channel counts from 1 here but from 0 in the builder, so channel 0 of a built file is
  // looked for as "Ch 1". Note name and velocity are left off, as the callers compare only the
  // start of a row.
  return " " + position(tick) + "  Note On:  Ch" + number_text(channel, 2).str();
}

// rfind with position 0 can match only at the start of the row, so the leading blank of a listing
// line is part of what is compared.
bool screen_has_line(const TestProgram& t, const std::string& start) {
  for (int r = 1; r <= 23; ++r)
    if (window_row(t, r).rfind(start, 0) == 0) return true;
  return false;
}

// Gives the topmost match, counted from 1, or 0 when no row starts with the text. Comparisons of
// two rows therefore need at least the first of them checked against 0.
int screen_row_of(const TestProgram& t, const std::string& start) {
  for (int r = 1; r <= 23; ++r)
    if (window_row(t, r).rfind(start, 0) == 0) return r;
  return 0;
}

// The text is a snapshot of the moment of the call, so a trace made from it has to come after the
// run.
std::string screen_dump(const TestProgram& t) {
  std::string out;
  for (int r = 1; r <= 23; ++r) out += "|" + window_row(t, r) + "\n";
  return out;
}

// Notes 24 ticks apart, one track per channel given.
Bytes long_tracks(uint16_t format, const std::vector<uint8_t>& channels, int notes) {
  SmfBuilder b(format, 96);
  for (uint8_t channel : channels) {
    b.track();
    // The first delta is 0 and the others 24, so note k, counted from 0, is at tick 24 * k. With
    // 30 notes the last is at 696, in the second bar.
    for (int k = 0; k < notes; ++k) b.note_on(k == 0 ? 0 : 24, channel, 60, 64);
    b.end_of_track();
  }
  return b.bytes();
}

// Runs the file job until it ends or waits for a key the script does not have.
bool run_job(TestProgram& t) {
  // Only the exhausted script is caught. Any other exception leaves this function and fails the
  // test, so false reliably means a wait for a key.
  try {
    run_file_job(t.p());
  } catch (const ScriptExhausted&) {
    return false;
  }
  return true;
}

// The printed lines of each track: the lines between " Track n" and its " Track Bars: ".
std::vector<std::vector<std::string>> printed_tracks(const std::string& output) {
  std::vector<std::vector<std::string>> tracks;
  std::istringstream in(output);
  std::string line;
  bool inside = false;
  while (std::getline(in, line)) {
    // This has to be tested before " Track ", which is also the start of a bars line. The other
    // way round, each bars line would open a new, empty track.
    if (line.rfind(" Track Bars: ", 0) == 0) {
      inside = false;
    } else if (line.rfind(" Track ", 0) == 0) {
      tracks.emplace_back();
      inside = true;
    } else if (inside && !line.empty()) {
      // Header lines and the form feed come while inside is false, so they are not counted, and
      // back() is reached only after a track was added.
      tracks.back().push_back(line);
    }
  }
  return tracks;
}

}  // namespace

TEST(ScreenListing, FirstPauseAfterTheFifteenthEventLine) {
  TestProgram t;
  open_selected_file(t, long_tracks(0, {0}, 40));
  t.keys.type("\r");  // the printer question: N by default
  EXPECT_FALSE(run_job(t)) << "the listing waits at its first pause";
  SCOPED_TRACE(screen_dump(t));
  EXPECT_TRUE(screen_has_line(t, " SONG   Standard Midi File Type: 0    1 Tracks    Resolution: 96 ppq"));
  EXPECT_TRUE(screen_has_line(t, " Track 1"));
  // The fifteenth line is note 14 counted from 0, at tick 14 * 24 = 336. The check below makes
  // sure that note 15, at tick 360, is not out yet.
  EXPECT_EQ(screen_row_of(t, note_line(14 * 24, 1)), console_row(t.p().console) - 1);
  EXPECT_FALSE(screen_has_line(t, note_line(15 * 24, 1)));
  EXPECT_EQ(t.p().listing.listing_line_count, 0);
  EXPECT_EQ(t.printer.opens, 0) << "nothing printed, no printer";
}

TEST(ScreenListing, NRunsTheTrackToItsEndAndPausesAfterTheSeventhLineOfTheNext) {
  TestProgram t;
  open_selected_file(t, long_tracks(1, {0, 1}, 30));
  // The first N answers the printer question and the second the pause in track 1. No key is left
  // for the pause in track 2, so run_job gives false there.
  t.keys.type("NN");
  EXPECT_FALSE(run_job(t));
  SCOPED_TRACE(screen_dump(t));
  EXPECT_TRUE(screen_has_line(t, " Track Bars: 2 out of 2"));
  // The seventh line of track 2 is note 6 counted from 0, at tick 144. Channel 2 in the text tells
  // it from the same tick in track 1.
  EXPECT_EQ(screen_row_of(t, note_line(6 * 24, 2)), console_row(t.p().console) - 1);
  EXPECT_FALSE(screen_has_line(t, note_line(7 * 24, 2)));
}

TEST(ScreenListing, EscAtAPauseSkipsTheRemainingTracks) {
  TestProgram t;
  open_selected_file(t, long_tracks(1, {0, 1}, 30));
  t.keys.type("N\x1b");
  ASSERT_TRUE(run_job(t));
  SCOPED_TRACE(screen_dump(t));
  // The bars line follows directly on the last line shown. Its first number comes from tick 336,
  // in bar 1, where the listing stopped, but the second is the full length of 2 bars.
  EXPECT_EQ(screen_row_of(t, note_line(14 * 24, 1)) + 1, screen_row_of(t, " Track Bars: 1 out of 2"));
  EXPECT_FALSE(screen_has_line(t, " Track 2"));
  // Esc is used up by the listing: the last key is set to blank, so the caller does not see an
  // Esc.
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
  EXPECT_EQ(t.p().listing.listing_line_count, 0) << "no key wait before the file list";
}

// A track's heading is in colour 11 and its event lines in colour 10; its
// Track Bars line keeps the colour of the line before it: 11 where the track
// has no event at all, here a last track cut off after its chunk header.
TEST(ScreenListing, HeadingsEventLinesAndTrackBarsInTheirColours) {
  SmfBuilder b(1, 96);
  b.track().note_on(0, 0, 60, 64).note_on(24, 0, 62, 64).end_of_track();
  Bytes bytes = b.bytes();
  // Byte 11 is the low byte of the track count: 8 bytes of chunk id and length, 2 of format, then
  // the count in bytes 10 and 11, high byte first.
  bytes[11] = 2;  // two tracks, the second of them no more than its header
  for (uint8_t c : {'M', 'T', 'r', 'k', '\0', '\0', '\0', '\0'}) bytes.push_back(c);
  TestProgram t;
  open_selected_file(t, bytes);
  t.keys.type("\r");
  ASSERT_TRUE(run_job(t));
  SCOPED_TRACE(screen_dump(t));
  // The low four bits of an attribute are the text colour. The lambda uses EXPECT and not ASSERT
  // because it returns a value, which the ASSERT macros do not allow.
  auto colour = [&](const std::string& line) {
    int row = screen_row_of(t, line);
    EXPECT_GT(row, 0) << line;
    return window_attribute(t, 2, row) & 0x0F;
  };
  const int first_bars = screen_row_of(t, " Track Bars: ");
  ASSERT_GT(first_bars, 0);
  EXPECT_EQ(colour(" Track 1"), 11);
  EXPECT_EQ(colour(note_line(24, 1)), 10);
  EXPECT_EQ(window_attribute(t, 2, first_bars) & 0x0F, 10) << "after the event lines";
  EXPECT_EQ(colour(" Track 2"), 11);
  // screen_row_of finds only the topmost bars line, so the one of the second track is searched for
  // below it by hand.
  int last_bars = first_bars;
  for (int r = first_bars + 1; r <= 23; ++r)
    if (window_row(t, r).rfind(" Track Bars: ", 0) == 0) last_bars = r;
  ASSERT_GT(last_bars, first_bars);
  EXPECT_EQ(window_attribute(t, 2, last_bars) & 0x0F, 11) << "a track without event lines";
}

TEST(ScreenListing, EscAtThePrinterQuestionReturnsAtOnce) {
  TestProgram t;
  open_selected_file(t, long_tracks(1, {0, 1}, 3));
  t.keys.type("\x1b");
  ASSERT_TRUE(run_job(t));
  SCOPED_TRACE(screen_dump(t));
  EXPECT_TRUE(screen_has_line(t, " Send Listing to Printer? N"));
  EXPECT_FALSE(screen_has_line(t, " Track 1"));
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
  EXPECT_EQ(t.p().listing.listing_line_count, 0) << "no key wait before the file list";
  EXPECT_EQ(t.printer.opens, 0);
}

TEST(Listing, TrackBarsAtTheBarLineAndOneTickAfter) {
  struct Case {
    uint32_t end_tick;
    const char* bars;
  };
  // A bar has 384 ticks, so 1536 ends exactly on the line after bar 4 and still counts 4, while
  // 1537 is one tick into bar 5. The number is rounded up, not down.
  const Case cases[] = {{1536, " Track Bars: 4 out of 4"}, {1537, " Track Bars: 5 out of 5"}};
  for (const Case& c : cases) {
    for (bool printer : {false, true}) {
      SCOPED_TRACE(std::to_string(c.end_tick) + (printer ? " printer" : " screen"));
      TestProgram t;
      open_selected_file(t, SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track(c.end_tick).bytes());
      t.keys.type(printer ? "Y" : "N");
      ASSERT_TRUE(run_job(t));
      if (printer) {
        EXPECT_NE(t.printer.output.find(std::string("\n\n") + c.bars + "\n"), std::string::npos) << t.printer.output;
      } else {
        EXPECT_TRUE(screen_has_line(t, c.bars)) << screen_dump(t);
        // A listing that ran to its end leaves the line count above 0. After Esc it is 0, and the
        // file list does not wait.
        EXPECT_GT(t.p().listing.listing_line_count, 0) << "the file list waits for a key";
      }
    }
  }
}

// Tracks of 2, 5 and 3 bars: the screen measures against the scan's longest
// track, the printer against the longest printed so far.
TEST(Listing, OutOfOnTheScreenAndOnThePrinter) {
  SmfBuilder b(1, 96);
  // At 384 ticks a bar, the ends give 768 / 384 = 2, 1920 / 384 = 5 and 1152 / 384 = 3 bars.
  for (uint32_t end : {768u, 1920u, 1152u}) b.track().note_on(0, 0, 60, 64).end_of_track(end);
  for (bool printer : {false, true}) {
    SCOPED_TRACE(printer ? "printer" : "screen");
    TestProgram t;
    open_selected_file(t, b.bytes());
    t.keys.type(printer ? "Y" : "N");
    ASSERT_TRUE(run_job(t));
    if (printer) {
      const std::string& out = t.printer.output;
      size_t first = out.find(" Track Bars: 2 out of 2\n");
      size_t second = out.find(" Track Bars: 5 out of 5\n");
      size_t third = out.find(" Track Bars: 3 out of 5\n");
      // The second position needs no check of its own: npos is the largest size_t, so a missing
      // second line could not be less than the third.
      EXPECT_NE(first, std::string::npos) << out;
      EXPECT_LT(first, second);
      EXPECT_LT(second, third);
      EXPECT_NE(third, std::string::npos) << out;
    } else {
      SCOPED_TRACE(screen_dump(t));
      int first = screen_row_of(t, " Track Bars: 2 out of 5");
      int second = screen_row_of(t, " Track Bars: 5 out of 5");
      int third = screen_row_of(t, " Track Bars: 3 out of 5");
      // A missing line has row 0, so a first row above 0 and rising rows after it show that all
      // three are there.
      EXPECT_GT(first, 0);
      EXPECT_LT(first, second);
      EXPECT_LT(second, third);
    }
  }
}

TEST(PrinterListing, HeaderTracksEmptyLinesAndFormFeed) {
  TestProgram t;
  open_selected_file(t, SmfBuilder(1, 96)
                            .track()
                            .text(0, 3, "Tune")
                            .tempo(0, 500000)
                            .end_of_track()
                            .track()
                            .note_on(0, 0, 60, 64)
                            .note_off(96, 0, 60)
                            .end_of_track()
                            .bytes());
  t.keys.type("y");
  ASSERT_TRUE(run_job(t));
  // The whole output is compared, so empty lines count too. The tempo of 500000 microseconds a
  // quarter note is 60000000 / 500000 = 120. Track 1 ends at tick 0 and still counts as one bar.
  EXPECT_EQ(t.printer.output,
            " SONG   Standard Midi File Type: 1    2 Tracks    Resolution: 96 ppq\n"
            "\n"
            " Track 1\n"
            "\n"
            "    1. 1. 1  Seq/Track Name:  Tune\n"
            "    1. 1. 1  Set Tempo        120\n"
            "    1. 1. 1  End of Track Data\n"
            "\n"
            " Track Bars: 1 out of 1\n"
            "\n"
            " Track 2\n"
            "\n"
            "    1. 1. 1  Note On:  Ch 1  C4  Vel:  64  \n"
            "    1. 2. 1  Note Off: Ch 1  C4  Vel:   0  \n"
            "    1. 2. 1  End of Track Data\n"
            "\n"
            " Track Bars: 1 out of 1\n"
            "\f");
  EXPECT_EQ(t.p().listing.listing_line_count, 0);
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
}

TEST(PrinterListing, OpenedOnceForTheRun) {
  TestProgram t;
  open_selected_file(t, long_tracks(0, {0}, 3));
  list_to_printer(t.p());
  list_to_printer(t.p());
  EXPECT_EQ(t.printer.opens, 1);
  // Each of the two calls prints the one track again, so two tracks show that the second call did
  // print although the printer was not opened anew.
  EXPECT_EQ(printed_tracks(t.printer.output).size(), 2u);
  EXPECT_EQ(t.printer.output.back(), '\f');
}

// Keys are looked at every STOP_CHECK_EVENTS event lines, not after each one.
TEST(PrinterListing, EscTypedMeanwhileStopsTheListing) {
  TestProgram t;
  open_selected_file(t, long_tracks(1, {0, 1}, 3 * STOP_CHECK_EVENTS));
  // The key is there from time 0, before the first line is printed, and still a full
  // STOP_CHECK_EVENTS lines come out before it is seen.
  t.keys.type_at(0, "\x1b");
  list_to_printer(t.p());
  std::vector<std::vector<std::string>> tracks = printed_tracks(t.printer.output);
  ASSERT_EQ(tracks.size(), 1u);
  EXPECT_EQ(tracks[0].size(), static_cast<size_t>(STOP_CHECK_EVENTS));
  // The bars come from the last tick listed, not from the whole track. Bar 64 covers the ticks
  // above 24192 up to 24576, so at 24 ticks a note this text holds only for a stop after 1010 to
  // 1025 lines. It must change along with STOP_CHECK_EVENTS if that leaves the range.
  EXPECT_NE(t.printer.output.find("\n\n Track Bars: 64 out of 64\n\f"), std::string::npos);
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
}

// A track without End of Track is listed on until one is met, and a last one
// until the file's data runs out, whatever length its chunk declares.
TEST(PrinterListing, TracksWithoutEndOfTrack) {
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<size_t> lines;  // event lines per track; 0 = not checked
  };
  SmfBuilder last_exact(1, 96);
  last_exact.track().note_on(0, 0, 60, 64).end_of_track();
  last_exact.track().note_on(0, 1, 60, 64).note_on(24, 1, 62, 64).note_on(24, 1, 64, 64);
  SmfBuilder last_truncated(1, 96);
  last_truncated.track().note_on(0, 0, 60, 64).end_of_track();
  // The declared length is over 16 million bytes, far more than the file has, so only the end of
  // the data can stop this track.
  last_truncated.track().chunk_length(0x0100003B).note_on(0, 1, 60, 64).note_on(24, 1, 62, 64);
  SmfBuilder first_open(1, 96);
  // The first track runs on past its chunk, so its line count is left open as 0. The second must
  // still show its three notes and End of Track, 4 lines, which proves it was not entered in the
  // middle.
  first_open.track().note_on(0, 0, 60, 64).note_on(24, 0, 62, 64);
  first_open.track().note_on(0, 1, 60, 64).note_on(24, 1, 62, 64).note_on(24, 1, 64, 64).end_of_track();
  const Case cases[] = {
      {"last track, exact length", last_exact.bytes(), {2, 3}},
      {"last track, declared past the end of the file", last_truncated.bytes(), {2, 2}},
      {"first track: the next is found by its declared place", first_open.bytes(), {0, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    open_selected_file(t, c.bytes);
    list_to_printer(t.p());
    std::vector<std::vector<std::string>> tracks = printed_tracks(t.printer.output);
    ASSERT_EQ(tracks.size(), c.lines.size()) << t.printer.output;
    for (size_t k = 0; k < tracks.size(); ++k) {
      if (c.lines[k] != 0) {
        EXPECT_EQ(tracks[k].size(), c.lines[k]) << "track " << k + 1 << "\n" << t.printer.output;
      }
    }
  }
}

TEST(PrinterListing, MoreThanNinetyNineTracks) {
  SmfBuilder b(1, 96);
  for (int k = 1; k <= 100; ++k) b.track().note_on(0, 0, 60, 64).end_of_track();
  TestProgram t;
  open_selected_file(t, b.bytes());
  list_to_printer(t.p());
  const std::string& out = t.printer.output;
  EXPECT_EQ(printed_tracks(out).size(), 99u);
  EXPECT_NE(out.find("\n Track 99\n"), std::string::npos);
  // The line feeds on both sides matter: they make this the heading of track 100 and nothing else.
  EXPECT_EQ(out.find("\n Track 100\n"), std::string::npos);
  EXPECT_NE(out.find(" Track Bars: 1 out of 1\n Only the first 99 tracks are read.\n\f"), std::string::npos);
}
