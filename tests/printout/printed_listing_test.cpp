// The printed listing written on records of their own, with no program.
#include "printout/printed_listing.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "listing/file_job.h"
#include "support/corpus.h"
#include "support/listing_fixture.h"
#include "support/test_open_file.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = corpus_folder().string();

size_t count_of(const std::string& text, const std::string& piece) {
  size_t n = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(PrintedListing, SmallType1FileWithoutAProgram) {
  SmfBuilder b(1, 96);
  b.track().text(0, 3, "Tempo").tempo(0, 500000).end_of_track();
  b.track().note_on(0, 0, 60, 64).note_on(96, 0, 60, 0).end_of_track();
  TestOpenFile r;
  ASSERT_TRUE(r.open_bytes(b.bytes()));
  StringListingOutput out;
  r.write_printed_listing(Text("SONG"), out);
  EXPECT_EQ(out.bytes,
            " SONG   Standard Midi File Type: 1    2 Tracks    Resolution: 96 ppq\n"
            "\n"
            " Track 1\n"
            "\n"
            "    1. 1. 1  Seq/Track Name:  Tempo\n"
            "    1. 1. 1  Set Tempo        120\n"
            "    1. 1. 1  End of Track Data\n"
            "\n"
            " Track Bars: 1 out of 1\n"
            "\n"
            " Track 2\n"
            "\n"
            "    1. 1. 1  Note On:  Ch 1  C4  Vel:  64  \n"
            "    1. 2. 1  Note On:  Ch 1  C4  Vel:   0  \n"
            "    1. 2. 1  End of Track Data\n"
            "\n"
            " Track Bars: 1 out of 1\n"
            "\f");
  EXPECT_EQ(out.stop_questions, 0);  // fewer events than one look at the keys needs
}

// The output is asked about a stop every STOP_CHECK_EVENTS event lines, never
// per event; a stop ends the track at hand with its bars line and lists no
// further track.
TEST(PrintedListing, StopIsAskedNowAndThenAndEndsTheListing) {
  SmfBuilder b(1, 96);
  for (int track = 0; track < 2; ++track) {
    b.track();
    for (int k = 0; k < 2 * STOP_CHECK_EVENTS + 10; ++k) b.note_on(k == 0 ? 0 : 24, 0, 60, 64);
    b.end_of_track();
  }
  struct Case {
    int stop_after_questions;
    int questions;
    size_t tracks_listed;
  };
  const Case cases[] = {{0, 4, 2}, {1, 1, 1}, {2, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stop_after_questions);
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    StringListingOutput out;
    out.stop_after_questions = c.stop_after_questions;
    r.write_printed_listing(Text("LONG"), out);
    EXPECT_EQ(out.stop_questions, c.questions);
    EXPECT_EQ(count_of(out.bytes, "\n Track Bars: "), c.tracks_listed);
    EXPECT_EQ(count_of(out.bytes, "Note On:"), c.stop_after_questions == 0
                                                   ? 2u * (2 * STOP_CHECK_EVENTS + 10)
                                                   : static_cast<size_t>(c.stop_after_questions * STOP_CHECK_EVENTS));
    EXPECT_EQ(out.bytes.back(), '\f');
  }
}

// Lines written in lent room are the lines written through write: every
// channel status, controller and note, and positions far into a long piece.
TEST(PrintedListing, LinesInLentRoomAreTheLinesWritten) {
  SmfBuilder b(0, 96);
  b.track();
  for (int c = 0; c < 128; ++c) b.control(0, static_cast<uint8_t>(c % 16), static_cast<uint8_t>(c), 127);
  for (int n = 0; n < 128; ++n) b.note_on(1, 3, static_cast<uint8_t>(n), static_cast<uint8_t>(n)).note_off(0, 3, 0);
  b.key_pressure(0, 15, 60, 1).program(0, 9, 127).channel_pressure(0, 2, 99).pitch_wheel(0, 4, 0, 127);
  b.note_on(0, 5, 60, 1).event(0, "3E 40");                 // running status
  b.event(0, "F2 01 02").event(0, "F3 05").event(0, "F8");  // system common and real-time
  for (uint32_t delta : {384u * 999, 384u * 5000, 384u * 600000, 0x0FFFFFFFu}) b.note_on(delta, 0, 60, 64);
  b.end_of_track();
  StringListingOutput written;
  LendingListingOutput lending;
  for (ListingOutput* out : {static_cast<ListingOutput*>(&written), static_cast<ListingOutput*>(&lending)}) {
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    r.write_printed_listing(Text("ALL"), *out);
  }
  EXPECT_EQ(lending.bytes, written.bytes);
  EXPECT_GT(lending.lent, 128 + 256);
  EXPECT_NE(written.bytes.find("Controller # 127  127"), std::string::npos);
  EXPECT_NE(written.bytes.find(" 1000. 2.33  Note On"), std::string::npos);
  EXPECT_NE(written.bytes.find(" 606000. 2.33  Note On"), std::string::npos);
}

// Room lent for many lines at once holds the same lines as room for one:
// other lines, track ends and the stop question come only after the lines
// in the room were handed on, and no line goes past the room's limit.
TEST(PrintedListing, RoomForManyLinesHoldsTheLinesWritten) {
  SmfBuilder b(1, 96);
  b.track().tempo(0, 500000);
  for (int n = 0; n < 3 * STOP_CHECK_EVENTS; ++n) {
    b.note_on(1, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(n % 128), 64);
    if (n % 97 == 0) b.text(0, 1, "words between notes");
    if (n % 211 == 0) b.sysex(0, {0x43, 0x10, 0xF7});
  }
  b.end_of_track();
  b.track().note_on(0, 2, 60, 5).event(0, "40 40").control(0, 2, 7, 100).end_of_track();  // running status
  b.track().event(0, "3C 40").note_on(0, 1, 60, 1).end_of_track();  // an orphan pair, then a channel line
  StringListingOutput written;
  {
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    r.write_printed_listing(Text("MANY"), written);
  }
  for (size_t room : {LINE_WORDS_ROOM, LINE_WORDS_ROOM + 41, 3 * LINE_WORDS_ROOM, size_t{1} << 16}) {
    SCOPED_TRACE(room);
    LendingListingOutput lending(room);
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    r.write_printed_listing(Text("MANY"), lending);
    EXPECT_EQ(lending.bytes, written.bytes);
    EXPECT_FALSE(lending.lines_held);
    if (room == LINE_WORDS_ROOM) {
      EXPECT_EQ(lending.lent, 3 * STOP_CHECK_EVENTS + 4) << "one channel line at a time";
    }
    if (room == size_t{1} << 16) {
      EXPECT_LT(lending.lent, 3 * STOP_CHECK_EVENTS / 10) << "many lines at a time";
    }
  }
}

namespace {

// Asks after every line: each event is listed on its own, never in a run.
class LineByLineOutput final : public ListingOutput {
 public:
  void write(std::string_view text) override { bytes.append(text); }
  void line_end() override { bytes += '\n'; }
  void form_feed() override { bytes += '\f'; }
  bool stop_requested(int32_t& lines_before_question) override {
    lines_before_question = 1;
    return false;
  }
  void track_starts(int32_t, int32_t& lines_before_question) override { lines_before_question = 1; }
  std::string bytes;
};

}  // namespace

// A run's line at the tick of the line before takes that line's position: the
// lines are those of each event listed on its own, across beats, measures and
// meters, after long delta times and in SMPTE times.
TEST(PrintedListing, ChordsInARunShowTheirPositions) {
  for (uint16_t division : {uint16_t{96}, uint16_t{480}, uint16_t{1}, uint16_t{0xE728}}) {
    SCOPED_TRACE(division);
    SmfBuilder b(0, division);
    b.track();
    for (uint32_t delta : {0u, 1u, 95u, 96u, 383u, 0x3FFFu, 0x0FFFFFFFu, 0x0FFFFFFFu, 7u}) {
      b.note_on(delta, 0, 60, 64).note_on(0, 1, 64, 64).control(0, 2, 7, 100).event(0, "40 50");
      if (delta == 96) b.time_signature(0, 3, 3);
      b.note_on(0, 3, 67, 64).pitch_wheel(1, 3, 0, 64).note_on(0, 3, 67, 0);
    }
    b.end_of_track();
    StringListingOutput in_runs;
    LineByLineOutput one_by_one;
    for (ListingOutput* out : {static_cast<ListingOutput*>(&in_runs), static_cast<ListingOutput*>(&one_by_one)}) {
      TestOpenFile r;
      ASSERT_TRUE(r.open_bytes(b.bytes()));
      r.write_printed_listing(Text("CHORDS"), *out);
    }
    EXPECT_EQ(in_runs.bytes, one_by_one.bytes);
    EXPECT_GT(count_of(in_runs.bytes, "\n"), 9u * 7u);
  }
}

// For every file of the corpus the engine's listing is, byte for byte, what
// the screen program sends to a raw printer.
TEST(PrintedListing, CorpusListingsMatchTheScreenProgramsPrinter) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  int compared = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CORPUS)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".tsv") continue;
    SCOPED_TRACE(entry.path().string());
    const std::string name = entry.path().filename().string();
    const std::string base = name.substr(0, name.find('.'));
    PosixFileServices files(entry.path().parent_path().string());
    TestOpenFile r;
    if (!r.open_file(files, name)) continue;
    StringListingOutput out;
    r.write_printed_listing(Text(base), out);

    TestProgram t;
    open_screen(t);
    Program& p = t.p();
    set_filter_start_values(p.file.filters);
    t.printer.set_raw(true);
    IoFailure failure;
    ASSERT_EQ(stream_open_smf(p.file.input, p.file.header, files, name, failure), SmfOpening::Opened);
    set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
    p.selection.selected_name = Text(base);
    p.listing.listing_line_count = 2;
    p.file.results.first_tempo = 0;
    t.keys.type("Y");  // the listing goes to the printer
    run_file_job(p);
    EXPECT_EQ(out.bytes, t.printer.output);
    check_io(stream_close(r.input, files));
    check_io(stream_close(p.file.input, files));
    ++compared;
  }
  EXPECT_GT(compared, 150);
}
