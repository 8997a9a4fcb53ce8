// The printed listing written on records of their own, with no program.
#include "printout/printed_listing.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/run_counts.h"
#include "listing/file_job.h"
#include "support/corpus.h"
#include "support/listing_fixture.h"
#include "support/scan_records_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = corpus_folder().string();

// What a printed listing leaves: its bytes, its beeps and questions, and every
// record it reads or fills, as text.
struct ListingLeft {
  std::string bytes;
  std::string records;
  uint32_t beeps = 0;
  int questions = 0;
};

std::string records_text(const OwnRecordsWith<BeepCount>& r) {
  std::ostringstream s;
  for (const TrackSummary& slot : r.summary.slots)
    s << slot.chunk_start << ' ' << slot.data_start << ' ' << int{slot.channel} << ' ' << int{slot.program} << ' '
      << slot.notes << ' ' << slot.events << ' ' << slot.description.view() << ' ' << slot.holds_song_events
      << slot.roland_fit << slot.yamaha_fit << '\n';
  const TrackAccumulators& t = r.track;
  s << "track " << t.note_counter << ' ' << t.event_counter << ' ' << int{t.first_program} << ' ' << t.name_texts.view()
    << '|' << t.other_texts.view() << ' ' << t.roland_fit << t.yamaha_fit << '\n';
  s << "results " << r.results.measure_count << ' ' << r.results.first_tempo << ' ' << r.results.current_tempo << ' ';
  for (bool used : r.results.category_used) s << used;
  const CurrentEvent& e = r.event;
  s << "\nevent " << int{e.status} << ' ' << int{e.first_byte} << ' ' << int{e.data1} << ' ' << int{e.data2} << ' '
    << int{e.last_note} << ' ' << e.note_on_mode << ' ' << int{e.last_velocity} << ' ' << int{e.meta_type} << ' '
    << e.meta_length << ' ' << int{e.last_channel_status} << ' ' << r.describe.controller_allowed << '\n';
  const MeterState& m = r.meter;
  s << "meter " << int{m.numerator} << ' ' << int{m.denominator_power} << ' ' << m.beats_per_measure << ' '
    << m.ticks_per_measure << ' ' << m.ticks_per_beat << ' ' << m.ticks_per_measure_at_96 << ' ' << m.change_tick << ' '
    << m.change_measure << ' ' << m.current_tick << " table " << r.meter_table.count;
  for (const MeterEntry& entry : r.meter_table.entries)
    s << ' ' << entry.change_tick << '/' << entry.change_measure << '/' << entry.numerator << '/'
      << entry.denominator_power;
  s << "\nat " << stream_position(r.input) << " walk " << r.walk.next_chunk_position << ' ' << r.walk.chunk_length
    << ' ' << r.walk.track_measures << '\n';
  return s.str();
}

// The printed listing of a file's bytes, on threads as given, to an output
// lending room of the size given, stopped at the stop question given (0: never).
ListingLeft list_bytes(const std::string& bytes, int threads, int64_t bytes_per_thread, size_t room,
                       int stop_after_questions) {
  OwnRecordsWith<BeepCount> r;
  ListingLeft left;
  if (!r.open_bytes(Bytes(bytes.begin(), bytes.end()))) return left;
  // The scan as the listing in turn has it: only the listing's threads differ.
  r.input.block_size = INPUT_BLOCK_LARGE;
  scan_file(r.records, nullptr);
  r.records.threads = threads;
  r.records.bytes_per_thread = bytes_per_thread;
  LendingListingOutput out(room);
  out.stop_after_questions = stop_after_questions;
  write_listing_of_scanned_file(r.records, Text("SONG"), out);
  EXPECT_FALSE(out.lines_held);
  left.bytes = out.bytes;
  left.records = records_text(r);
  left.beeps = r.effects.beeps;
  left.questions = out.stop_questions;
  return left;
}

std::string file_contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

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
  OwnRecords r;
  ASSERT_TRUE(r.open_bytes(b.bytes()));
  StringListingOutput out;
  write_printed_listing(r.records, Text("SONG"), out);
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
    OwnRecords r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    StringListingOutput out;
    out.stop_after_questions = c.stop_after_questions;
    write_printed_listing(r.records, Text("LONG"), out);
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
    OwnRecords r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    write_printed_listing(r.records, Text("ALL"), *out);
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
    OwnRecords r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    write_printed_listing(r.records, Text("MANY"), written);
  }
  for (size_t room : {LINE_WORDS_ROOM, LINE_WORDS_ROOM + 41, 3 * LINE_WORDS_ROOM, size_t{1} << 16}) {
    SCOPED_TRACE(room);
    LendingListingOutput lending(room);
    OwnRecords r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    write_printed_listing(r.records, Text("MANY"), lending);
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
    OwnRecords r;
    if (!r.open_file(files, name)) continue;
    StringListingOutput out;
    write_printed_listing(r.records, Text(base), out);

    TestProgram t;
    open_screen(t);
    Program& p = t.p();
    set_filter_start_values(p.filters);
    t.printer.set_raw(true);
    IoFailure failure;
    ASSERT_EQ(stream_open_smf(p.input, p.header, files, name, failure), SmfOpening::Opened);
    set_file_defaults(p.summary, p.walk, p.meter, p.results, p.header);
    p.selection.selected_name = Text(base);
    p.listing.listing_line_count = 2;
    p.results.first_tempo = 0;
    t.keys.type("Y");  // the listing goes to the printer
    run_file_job(p);
    EXPECT_EQ(out.bytes, t.printer.output);
    check_io(stream_close(r.input, files));
    check_io(stream_close(p.input, files));
    ++compared;
  }
  EXPECT_GT(compared, 150);
}

// A listing on several threads is the listing in turn, line for line and
// record for record, with its beeps and stop questions: on files made to meet
// every turn of the walk (time signatures, texts and system exclusive messages
// between runs, running status after them, orphan data bytes, notes that beep,
// a missing End of Track), on both fuzz corpora and on the shared corpus,
// stopped at several questions; with runs as short as one message.
TEST(PrintedListing, ListingOnSeveralThreadsIsTheListingInTurn) {
  std::vector<std::pair<std::string, std::string>> files;
  auto add = [&](const std::string& name, const Bytes& bytes) {
    files.emplace_back(name, std::string(bytes.begin(), bytes.end()));
  };
  {
    SmfBuilder b(0, 120);
    b.track().tempo(0, 500000);
    for (int n = 0; n < 3000; ++n) {
      b.note_on(n % 7, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(n % 128), static_cast<uint8_t>(n % 90));
      if (n % 5 == 0) b.control(1, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(n % 128), 64);
      if (n % 251 == 0) b.time_signature(3, static_cast<uint8_t>(1 + n % 7), static_cast<uint8_t>(n % 5));
      if (n % 97 == 0) b.text(0, 5, "la");
      if (n % 131 == 0) b.sysex(2, {0x43, 0x10, 0x4C, 0xF7});
      if (n % 173 == 0) b.event(0, "40 40");  // running status on after a meta event or a message
      if (n % 409 == 0) b.program(0, 3, static_cast<uint8_t>(n % 128)).channel_pressure(0, 3, 9);
    }
    b.end_of_track();
    add("type 0", b.bytes());
  }
  {
    SmfBuilder b(1, 96);
    b.track().time_signature(0, 3, 2).time_signature(500, 6, 3).time_signature(700, 2, 1).end_of_track();
    for (int t = 0; t < 3; ++t) {
      b.track().event(0, "3C 40");  // an orphan pair before any status
      for (int n = 0; n < 1500; ++n) b.note_on(static_cast<uint32_t>(n % 3), 9, static_cast<uint8_t>(n % 128), 1);
      b.pitch_wheel(0, 2, 1, 2).end_of_track();
    }
    b.track();  // no End of Track: the listing ends with the file
    for (int n = 0; n < 800; ++n) b.note_on(1, 1, 60, 64);
    add("type 1", b.bytes());
  }
  for (const char* folder : {"file_job", "smf_reader"})
    for (const fs::directory_entry& entry :
         fs::directory_iterator(fs::path(KORVANE_SOURCE_DIR) / "fuzz" / "corpus" / folder))
      if (entry.is_regular_file()) files.emplace_back(entry.path().string(), file_contents(entry.path()));
  if (corpus_missing().empty()) {
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CORPUS))
      if (entry.is_regular_file() && entry.path().extension() != ".tsv")
        files.emplace_back(entry.path().string(), file_contents(entry.path()));
  } else {
    std::cout << "no corpus at " << CORPUS << " (set KORVANE_CORPUS): its files are left out\n";
  }

  struct Threads {
    int threads;
    int64_t bytes_per_thread;
    size_t room;
  };
  const Threads threads[] = {{3, 1, LINE_WORDS_ROOM}, {3, 64, 4096 + 7}, {4, 4096, size_t{1} << 16}};
  size_t written_at_once = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    for (int stop : {0, 3}) {
      SCOPED_TRACE(stop);
      const ListingLeft in_turn = list_bytes(bytes, 1, 256 * 1024, LINE_WORDS_ROOM, stop);
      for (const Threads& t : threads) {
        // Runs of one message each cost their records' copies per message: only on the smaller files.
        if (t.bytes_per_thread == 1 && bytes.size() > 16 * 1024) continue;
        SCOPED_TRACE(t.bytes_per_thread);
        const ListingLeft at_once = list_bytes(bytes, t.threads, t.bytes_per_thread, t.room, stop);
        ASSERT_EQ(at_once.bytes, in_turn.bytes);
        ASSERT_EQ(at_once.records, in_turn.records);
        ASSERT_EQ(at_once.beeps, in_turn.beeps);
        ASSERT_EQ(at_once.questions, in_turn.questions);
      }
      written_at_once += in_turn.bytes.size();
    }
  }
  EXPECT_GT(files.size(), 1000u);
  EXPECT_GT(written_at_once, 0u);
}

// An output that fails while the helpers write the next batch: the failure
// comes up through the listing, and the helpers are done with the batches
// before they go.
TEST(PrintedListing, AFailingOutputEndsTheListingOnThreads) {
  class FailingOutput final : public ListingOutput {
   public:
    void write(std::string_view) override {}
    void line_end() override {}
    void form_feed() override {}
    LineRoom plain_lines_room() override { return {room_, room_ + sizeof room_}; }
    void plain_lines_written(const char*) override {
      if (++written == 40) check_io(ENOSPC, "writing to the printer");
    }
    int written = 0;

   private:
    char room_[4096];
  };
  SmfBuilder b(0, 96);
  b.track();
  for (int n = 0; n < 200000; ++n) b.note_on(1, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(n % 128), 64);
  b.end_of_track();
  OwnRecords r;
  ASSERT_TRUE(r.open_bytes(b.bytes()));
  r.records.threads = 4;
  FailingOutput out;
  EXPECT_THROW(write_printed_listing(r.records, Text("FULL"), out), IoFailure);
  EXPECT_EQ(out.written, 40);
}
