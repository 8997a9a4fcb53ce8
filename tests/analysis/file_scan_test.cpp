// The scans run on records of their own, with no program and no screen.
#include "analysis/file_scan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "screens/scans.h"
#include "support/corpus.h"
#include "support/listing_fixture.h"
#include "support/test_open_file.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = corpus_folder().string();

class RecordingObserver final : public ScanObserver {
 public:
  void track_started(int32_t t) override { calls.push_back("start " + std::to_string(t)); }
  void track_scanned(int32_t t, const TrackSummary& slot) override {
    calls.push_back("scanned " + std::to_string(t) + " notes " + std::to_string(slot.notes));
  }
  std::vector<std::string> calls;
};

Bytes type0_song() {
  SmfBuilder b(0, 96);
  b.track().tempo(0, 500000).program(0, 0, 5).note_on(0, 0, 60, 64).note_on(96, 0, 60, 0);
  b.control(0, 9, 7, 100).note_on(0, 9, 36, 90).pitch_wheel(384, 2, 0, 64).note_on(384, 0, 62, 64);
  b.end_of_track();
  return b.bytes();
}

Bytes type1_song() {
  SmfBuilder b(1, 96);
  b.track().text(0, 3, "Tempo map").tempo(0, 600000).time_signature(0, 3, 2).end_of_track(288 * 2);
  b.track().text(0, 3, "Drums").note_on(0, 9, 36, 90).note_on(48, 9, 38, 90).end_of_track();
  b.track().text(0, 1, "lead").program(0, 3, 40).note_on(0, 3, 20, 90).control(0, 3, 64, 127).end_of_track();
  return b.bytes();
}

}  // namespace

TEST(FileScan, Type0FillsTheChannelSlotsWithoutAProgram) {
  TestOpenFile r;
  ASSERT_TRUE(r.open_bytes(type0_song()));
  RecordingObserver observer;
  scan_type0_file(r, &observer);
  EXPECT_EQ(observer.calls, std::vector<std::string>{"start 1"});
  struct Expected {
    int slot;
    uint8_t channel;
    int32_t notes, events;
  };
  // Channel 1: two notes; its Note On of velocity 0 is none.
  const Expected expected[] = {{0, 0, 2, 1}, {9, 9, 1, 1}, {2, 2, 0, 1}, {1, NO_CHANNEL, 0, 0}, {15, NO_CHANNEL, 0, 0}};
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.slot);
    const TrackSummary& slot = r.summary.slots[e.slot];
    EXPECT_EQ(slot.channel, e.channel);
    EXPECT_EQ(slot.notes, e.notes);
    EXPECT_EQ(slot.events, e.events);
  }
  EXPECT_EQ(r.results.first_tempo, 120);
  EXPECT_EQ(r.results.measure_count, 3);
  EXPECT_TRUE(r.results.category_used[9]);           // pitch bend
  EXPECT_TRUE(r.results.category_used[2]);           // volume
  EXPECT_FALSE(r.results.category_used[3]);          // no sustain
  EXPECT_EQ(r.input.block_size, INPUT_BLOCK_SMALL);  // the scan's large block is put back
}

TEST(FileScan, Type1FillsTheTrackSlotsWithoutAProgram) {
  TestOpenFile r;
  ASSERT_TRUE(r.open_bytes(type1_song()));
  RecordingObserver observer;
  scan_type1_file(r, &observer);
  EXPECT_EQ(observer.calls, (std::vector<std::string>{"start 1", "scanned 1 notes 0", "start 2", "scanned 2 notes 2",
                                                      "start 3", "scanned 3 notes 1"}));
  const TrackSummary* slots = r.summary.slots;
  // Each text the description gathers ends with a blank.
  EXPECT_EQ(slots[1].description, "Tempo map ");
  EXPECT_EQ(slots[2].description, "Drums ");
  EXPECT_EQ(slots[3].description, "lead ");
  EXPECT_EQ(slots[2].channel, 9);
  EXPECT_EQ(slots[3].channel, 3);
  EXPECT_EQ(slots[3].program, 40);
  EXPECT_EQ(slots[2].program, NO_PROGRAM);
  EXPECT_TRUE(slots[1].holds_song_events);
  EXPECT_FALSE(slots[2].holds_song_events);
  // Bass drum and snare are in the Roland drum set, not in the Yamaha one; note 20 is in neither.
  EXPECT_TRUE(slots[2].roland_fit);
  EXPECT_FALSE(slots[2].yamaha_fit);
  EXPECT_FALSE(slots[3].roland_fit);
  EXPECT_FALSE(slots[3].yamaha_fit);
  EXPECT_EQ(r.results.first_tempo, 100);
  EXPECT_EQ(r.results.measure_count, 2);
  EXPECT_TRUE(r.results.category_used[1]);  // the program change
  EXPECT_TRUE(r.results.category_used[3]);  // sustain
}

// Without a tempo event the summary shows 120.
TEST(FileScan, FirstTempoIsTheStandardOneWhenTheFileSetsNone) {
  for (uint16_t format : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(format);
    SmfBuilder b(format, 96);
    b.track().note_on(0, 0, 60, 64).end_of_track();
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    scan_file(r, nullptr);
    EXPECT_EQ(r.results.first_tempo, 120);
  }
}

// With the meter table full, a time signature changes the meter without an
// entry of its own. When it is the track's last event (no End of Track), the
// track ends in its meter: the last measure opened by it counts, and the
// meter stays as it set it.
TEST(FileScan, ATimeSignatureAfterAFullMeterTableEndsTheTrackInItsMeter) {
  for (uint16_t format : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(format);
    SmfBuilder b(format, 96);
    b.track();
    for (int k = 0; k < METER_TABLE_SIZE; ++k) b.time_signature(k == 0 ? 0 : 384, 4, 2);
    b.time_signature(384, 3, 2);  // measure 36, beyond the table
    TestOpenFile r;
    ASSERT_TRUE(r.open_bytes(b.bytes()));
    scan_file(r, nullptr);
    EXPECT_EQ(r.meter.table.count, METER_TABLE_SIZE);
    EXPECT_EQ(r.results.measure_count, 36);
    EXPECT_EQ(r.meter.ticks_per_measure, 288);
    EXPECT_EQ(r.meter.change_tick, 384 * 35);
  }
}

// The engine's scans compute what the screen's do, for every file of the corpus.
TEST(FileScan, CorpusScansMatchTheScreenScans) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  int compared = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(CORPUS)) {
    if (!entry.is_regular_file() || entry.path().extension() == ".tsv") continue;
    SCOPED_TRACE(entry.path().string());
    PosixFileServices files(entry.path().parent_path().string());
    const std::string name = entry.path().filename().string();
    TestOpenFile r;
    if (!r.open_file(files, name)) continue;
    TestProgram t;
    open_screen(t);
    Program& p = t.p();
    set_filter_start_values(p.file.filters);
    IoFailure failure;
    ASSERT_EQ(stream_open_smf(p.file.input, p.file.header, files, name, failure), SmfOpening::Opened);
    set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
    if (r.header.format == 0) {
      scan_type0_file(r, nullptr);
      scan_type0(p, ScanFor::Listing);
    } else {
      scan_type1_file(r, nullptr);
      scan_type1(p, ScanFor::Listing);
    }
    for (int s = 0; s < SUMMARY_SLOTS; ++s) {
      const TrackSummary& mine = r.summary.slots[s];
      const TrackSummary& screen = p.file.summary.slots[s];
      EXPECT_EQ(mine.channel, screen.channel) << s;
      EXPECT_EQ(mine.program, screen.program) << s;
      EXPECT_EQ(mine.notes, screen.notes) << s;
      EXPECT_EQ(mine.events, screen.events) << s;
      EXPECT_EQ(mine.description, screen.description) << s;
      EXPECT_EQ(mine.holds_song_events, screen.holds_song_events) << s;
    }
    EXPECT_EQ(r.results.measure_count, p.file.results.measure_count);
    EXPECT_EQ(r.results.first_tempo, p.file.results.first_tempo);
    for (int k = 1; k <= FILTER_CATEGORIES; ++k) EXPECT_EQ(r.results.category_used[k], p.file.results.category_used[k]);
    check_io(stream_close(r.input, files));
    check_io(stream_close(p.file.input, files));
    ++compared;
  }
  EXPECT_GT(compared, 150);
}
