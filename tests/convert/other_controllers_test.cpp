// Category 7, Other Controllers, governs every controller no other category
// governs, in both conversions and in the Type 1 scan's counts; at its start
// value, filtered, the conversions write what they always wrote.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "setup/filters.h"
#include "support/conversion_fixture.h"

namespace {

// The controllers of the categories other than 7, each with its own filter.
const std::set<int> CONTROLLERS_OF_OTHER_CATEGORIES = {1, 4, 7, 10, 33, 36, 39, 64, 66, 70, 71, 72};

// Controllers 0 to 127 on channel 1, one a tick from tick 1 on.
std::string every_controller() {
  std::string events;
  for (int c = 0; c < 128; ++c) events += "01 B0 " + hex_text(Bytes{static_cast<uint8_t>(c), 0x40}) + " ";
  return events;
}

// What a channel track holds when the controllers in kept are written: each
// with the delta from the last one written, the status byte once.
std::string written_controllers(bool (*kept)(int)) {
  Bytes out;
  int last = 0;
  bool status_written = false;
  for (int c = 0; c < 128; ++c) {
    if (!kept(c)) continue;
    Bytes delta = vlq_bytes(static_cast<uint32_t>(c + 1 - last));
    out.insert(out.end(), delta.begin(), delta.end());
    if (!status_written) out.push_back(0xB0);
    status_written = true;
    out.push_back(static_cast<uint8_t>(c));
    out.push_back(0x40);
    last = c + 1;
  }
  // The End of Track on tick 128, where the source ends.
  Bytes end = vlq_bytes(static_cast<uint32_t>(128 - last));
  out.insert(out.end(), end.begin(), end.end());
  for (uint8_t b : Bytes{0xFF, 0x2F, 0x00}) out.push_back(b);
  return hex_text(out);
}

struct FilterCase {
  const char* name;
  void (*set)(Program&);
  bool (*kept)(int controller);
};

const FilterCase FILTER_CASES[] = {
    // Exactly what a conversion without a filter file wrote before: only the
    // controllers of the other categories.
    {"start values", [](Program& p) { set_filter_start_values(p.file.filters); },
     [](int c) { return CONTROLLERS_OF_OTHER_CATEGORIES.count(c) != 0; }},
    {"every category allowed",
     [](Program& p) {
       for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
     },
     [](int) { return true; }},
    {"only Other Controllers allowed",
     [](Program& p) {
       for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = k == 7;
     },
     [](int c) { return CONTROLLERS_OF_OTHER_CATEGORIES.count(c) == 0; }},
};

TEST(OtherControllersTest, BothConversionsKeepThemWhenAllowedAndOnlyThen) {
  for (const FilterCase& f : FILTER_CASES) {
    for (int format : {0, 1}) {
      SCOPED_TRACE(std::string(f.name) + ", format " + std::to_string(format));
      ConversionRun run;
      f.set(run.p);
      SmfBuilder smf(static_cast<uint16_t>(format), 96);
      if (format == 1) smf.track().end_of_track();
      WrittenFile out = run.convert(smf.track().raw(every_controller()).end_of_track().bytes());
      ASSERT_EQ(out.track_data.size(), format == 0 ? 2u : 1u);
      // Type 0 to Type 1: the channel track; Type 1 to Type 0: the merged track (track 1 is empty).
      EXPECT_EQ(out.track_data.back(), written_controllers(f.kept));
    }
  }
}

// A Type 1 track whose only messages are Other Controllers (bank select,
// expression, data entry) holds music when the category is allowed, and is
// merged then; at the start value it holds none and stays out, as before.
TEST(OtherControllersTest, TheyCountAsMusicInTheType1ScanOnlyWhenAllowed) {
  for (bool allowed : {false, true}) {
    SCOPED_TRACE(allowed ? "allowed" : "filtered");
    ConversionRun run;
    set_filter_start_values(run.p.file.filters);
    run.p.file.filters.allowed[7] = allowed;
    WrittenFile out = run.convert(SmfBuilder(1, 96)
                                      .track()
                                      .note_on(0, 0, 60, 100)
                                      .end_of_track()
                                      .track()
                                      .control(0, 4, 0, 1)
                                      .control(0, 4, 11, 90)
                                      .control(0, 4, 6, 2)
                                      .end_of_track()
                                      .bytes());
    EXPECT_EQ(run.p.file.summary.slots[2].events, allowed ? 3 : 0);
    ASSERT_EQ(out.track_data.size(), 1u);
    // Track 1's End of Track, read in between, cancels running status.
    EXPECT_EQ(out.track_data[0], normal_hex_text(allowed ? "00 90 3C 64 00 B4 00 01 00 0B 5A 00 06 02 00 FF 2F 00"
                                                         : "00 90 3C 64 00 FF 2F 00"));
  }
}

}  // namespace
