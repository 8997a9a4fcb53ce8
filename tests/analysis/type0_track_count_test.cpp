// A Type 0 file whose header announces more tracks than its one: the summary
// says that only the first is read, on the row below the header values,
// which the conversion keeps on the screen.
#include <gtest/gtest.h>

#include <string>

#include "screens/scans.h"
#include "support/conversion_fixture.h"
#include "support/listing_fixture.h"

namespace {

Bytes type0_announcing(int tracks) {
  SmfBuilder smf(0, 96);
  smf.track_count(static_cast<uint16_t>(tracks)).track().program(0, 0, 5).note_on(0, 0, 60, 64).end_of_track();
  for (int t = 2; t <= tracks; ++t) smf.track().note_on(0, 1, 62, 64).end_of_track();
  return smf.bytes();
}

TEST(Type0TrackCount, TheSummarySaysWhenOnlyTheFirstOfSeveralTracksIsRead) {
  for (int tracks : {0, 1, 2, 3}) {
    SCOPED_TRACE(tracks);
    TestProgram t;
    open_selected_file(t, type0_announcing(tracks));
    scan_type0(t.p(), ScanFor::Listing);
    std::string dump;
    for (int r = 1; r <= 23; ++r) dump += window_row(t, r) + "\n";
    SCOPED_TRACE(dump);
    const bool said = dump.find(TYPE0_TRACKS_BEYOND_FIRST_TEXT) != std::string::npos;
    EXPECT_EQ(said, tracks > 1);
    if (said) {
      EXPECT_EQ(window_text(t, 3, 1, TYPE0_TRACKS_BEYOND_FIRST_TEXT), TYPE0_TRACKS_BEYOND_FIRST_TEXT);
      EXPECT_EQ(window_text(t, 4, 1, " Channel  Prog"), " Channel  Prog");  // the layout below stays
    }
  }
}

TEST(Type0TrackCount, TheConversionSaysItBelowItsSummary) {
  for (int tracks : {1, 2}) {
    SCOPED_TRACE(tracks);
    ConversionRun run;
    WrittenFile out = run.convert(type0_announcing(tracks));
    EXPECT_EQ(run.screen_has(TYPE0_TRACKS_BEYOND_FIRST_TEXT), tracks > 1);
    EXPECT_EQ(out.track_data.size(), 2u);  // the meta track and channel 1's: the second chunk is not read
  }
}

}  // namespace
