/*
 * Fills ConvertedFile records by hand and compares the text and JSON reports made from them with
 * exact strings, so no MIDI file is read or converted. One record goes through both forms, which
 * shows where they differ: the text passes over a change with a zero count, the JSON keeps its
 * key. Passed-over and failed files have no record; their reports take a path and a reason.
 */
#include "cli/convert_report.h"

#include <gtest/gtest.h>

TEST(CliConvertReport, NamesWhatWasWrittenAndEveryKindChangedOrLeftOut) {
  ConvertedFile f;
  f.path = "in/song.mid";
  f.output = "in/song1.mid";
  f.output_type = 1;
  f.tracks = 3;
  f.events = 1;
  f.filtered[7] = 40;
  f.filtered[16] = 2;
  // The last field picks the line: true puts the 5 messages under "left out", false puts the added
  // end under "changed". A count of 1 takes the second wording.
  f.changes = {{"ends_of_track_added", "tracks without End of Track ended at their last event",
                "track without End of Track ended at its last event", 1, false},
               {"system_messages_dropped", "system common and real-time messages", "system message", 5, true},
               {"notes_renumbered", "notes renumbered by the drum map", "note renumbered", 0, false}};
  EXPECT_EQ(converted_text(f),
            "in/song.mid: converted to in/song1.mid (Type 1): 3 tracks, 1 event\n"
            "  left out: 40 of category 7 Others, 2 of category 16 KeyPres, 5 system common and real-time messages\n"
            "  changed: 1 track without End of Track ended at its last event\n");
  EXPECT_EQ(converted_json(f),
            R"({"path":"in/song.mid","status":"converted","output":"in/song1.mid","type":1,"tracks":3,"events":1,)"
            R"("filtered":{"7":40,"16":2},"ends_of_track_added":1,"system_messages_dropped":5,"notes_renumbered":0})"
            "\n")
      << "every kind has its key, zero or not";

  ConvertedFile plain;
  plain.path = "a.mid";
  plain.output = "a0.mid";
  plain.tracks = 1;
  plain.events = 12;
  EXPECT_EQ(converted_text(plain), "a.mid: converted to a0.mid (Type 0): 1 track, 12 events\n")
      << "nothing changed: no further lines";
}

TEST(CliConvertReport, PassedOverAndFailedFilesSayWhy) {
  EXPECT_EQ(passed_over_text("a.mid", "already Type 1"), "a.mid: passed over: already Type 1\n");
  EXPECT_EQ(passed_over_json("a.mid", "already Type 1"),
            R"({"path":"a.mid","status":"passed over","reason":"already Type 1"})"
            "\n");
  EXPECT_EQ(failure_text("b.mid", "not a Standard MIDI File"), "korvane: b.mid: not a Standard MIDI File\n");
  // The quote in the path must come out escaped, or the line would not parse as JSON.
  EXPECT_EQ(failure_json("b\".mid", "x"), R"({"path":"b\".mid","status":"failed","error":"x"})"
                                          "\n");
}
