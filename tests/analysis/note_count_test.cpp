// A note is a Note On of velocity above 0, whatever the file's type and
// however many threads the scan reads it on: a Note On of velocity 0 ends one.
#include <gtest/gtest.h>

#include "analysis/file_scan.h"
#include "support/test_open_file.h"

namespace {

struct NoteCase {
  const char* what;
  Bytes channel_messages;  // on channel 1, from tick 0, without End of Track
  int32_t notes;
};

Bytes track_events(const NoteCase& c) {
  Bytes track = c.channel_messages;
  for (uint8_t b : hex_bytes("00 FF 2F 00")) track.push_back(b);
  return track;
}

// The same events as the one track of a Type 0 file and as track 1 of a Type 1 file.
Bytes file_of(uint16_t format, const NoteCase& c) {
  return SmfBuilder(format, 96).track().raw(track_events(c)).bytes();
}

}  // namespace

TEST(NoteCount, OnlyNoteOnsAboveVelocity0AreNotesInBothTypes) {
  const NoteCase cases[] = {
      {"a note and its Note On of velocity 0", hex_bytes("00 90 3C 40 60 90 3C 00"), 1},
      {"the same under running status", hex_bytes("00 90 3C 40 60 3C 00"), 1},
      {"a Note Off ends a note", hex_bytes("00 90 3C 40 60 80 3C 40"), 1},
      {"only Note Ons of velocity 0", hex_bytes("00 90 3C 00 00 3E 00"), 0},
      {"velocity 1 is a note", hex_bytes("00 90 3C 01 00 3E 7F"), 2},
  };
  for (const NoteCase& c : cases) {
    SCOPED_TRACE(c.what);
    TestOpenFile type0;
    ASSERT_TRUE(type0.open_bytes(file_of(0, c)));
    scan_type0_file(type0, nullptr);
    EXPECT_EQ(type0.summary.slots[0].notes, c.notes) << "Type 0, channel 1";

    TestOpenFile type1;
    ASSERT_TRUE(type1.open_bytes(file_of(1, c)));
    scan_type1_file(type1, nullptr);
    EXPECT_EQ(type1.summary.slots[1].notes, c.notes) << "Type 1, track 1";
  }
}
