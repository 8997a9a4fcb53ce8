// A note outside the piano's 88 keys beeps wherever it is named; the beep
// must not hold up the summary or the listing of a file full of such notes.
#include <gtest/gtest.h>

#include "listing/file_job.h"
#include "screens/scans.h"
#include "support/listing_fixture.h"

TEST(NoteBeep, AFileOfManyNotesOutsideThePianoIsSummarisedAndPrintedWithoutWaiting) {
  SmfBuilder b(0, 96);
  b.track();
  for (int k = 0; k < 290; ++k) b.note_on(k == 0 ? 0 : 24, 9, 10, 64).note_off(0, 9, 10);
  TestProgram t;
  open_selected_file(t, b.end_of_track().bytes());
  scan_type0(t.p(), ScanFor::Listing);
  list_to_printer(t.p());
  EXPECT_EQ(t.keys.now_ms(), 0u) << "no pause for any of the 580 notes, in the summary or the listing";
  EXPECT_TRUE(t.keys.tones().empty());
  EXPECT_EQ(t.keys.bells(), 2 * 580) << "each note named rings; the terminal rings once a screen update";
}
