// info's time line and one row shape: the length through the tempo map, the
// tempo changes, SMPTE divisions, and rows alike for channels and tracks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "smf/smf_builder.h"
#include "support/test_open_file.h"
#include "support/test_program.h"

namespace {

// Copies the bytes one for one, zero bytes included, because write_file is handed a string.
std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// One line per row: its keys in order and its values, as Python reads the JSON.
const char* ROWS_BACK =
    "import json, sys\n"
    "for line in open(sys.argv[1], encoding='utf-8'):\n"
    "    o = json.loads(line)\n"
    "    print(o['format'], o['frames_per_second'], o['ticks_per_frame'], o['measures'], o['seconds'],\n"
    "          [(t['tick'], t['seconds'], t['bpm']) for t in o['tempos']])\n"
    "    for r in o['rows']:\n"
    "        print(' ', ','.join(r), [r[k] for k in r])\n";

}  // namespace

// The builder's channels count from 0 and the rows from 1: channel 2 is shown as 3, channel 9 as
// 10. Channel rows leave track, description and both fits null; a track row without notes leaves
// channel null. Notes are not counted among the events: channel 3 has one event for its program
// change, channel 10 has a note and no event.
TEST(CliInfoJson, OneRowShapeForChannelsAndTracksWithNullWhereNoValue) {
  TempDirectory dir;
  // With no tempo event the default of 120 applies: at 96 ticks a quarter, 192 ticks are two
  // quarters, which last 1 second. That half of a 4/4 measure counts as 1 measure, and the list of
  // tempos stays empty.
  dir.write_file("zero.mid", str(SmfBuilder(0, 96)
                                     .track()
                                     .program(0, 2, 7)
                                     .note_on(0, 2, 60, 64)
                                     .note_on(0, 9, 36, 64)
                                     .note_off(192, 2, 60)
                                     .end_of_track()
                                     .bytes()));
  // Tempo is given in microseconds a quarter, so 1000000 is 60 beats a minute and 250000 is 240.
  // The first 96 ticks last 1 second and the next 96 last 0.25, hence the length of 1.25. Texts of
  // type 3 and 4, the track's and the instrument's name, are joined by a blank into one
  // description.
  dir.write_file("one.mid", str(SmfBuilder(1, 96)
                                    .track()
                                    .text(0, 3, "Tempo")
                                    .tempo(0, 1000000)
                                    .tempo(96, 250000)
                                    .end_of_track()
                                    .track()
                                    .text(0, 3, "Bass")
                                    .text(0, 4, "Fretless")
                                    .note_on(0, 1, 40, 64)
                                    .note_off(192, 1, 40)
                                    .end_of_track()
                                    .bytes()));
  // Both files go into one run, since the expected text needs one JSON line for each, in the order
  // given.
  CliRun info = run_cli_here({"info", "--json", dir.path() + "/zero.mid", dir.path() + "/one.mid"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  dir.write_file("info.json", info.out);
  dir.write_file("rows.py", std::string(ROWS_BACK));
  CliRun rows = run_shell(dir.path(), "python3 rows.py info.json");
  ASSERT_EQ(rows.exit_code, 0) << rows.err;
  // Python keeps an object's keys in the order it reads them, so a key that is moved, renamed or
  // left out changes the printed line.
  const std::string keys = "track,channel,program,notes,events,description,roland_fit,yamaha_fit";
  // A whole number must be written without a fraction: Python would print 1.0 where 1 is expected.
  EXPECT_EQ(rows.out,
            // 192 ticks at 120 beats a minute.
            "0 None None 1 1 []\n"
            "  " +
                keys +
                " [None, 3, 7, 1, 1, None, None, None]\n"
                "  " +
                keys +
                " [None, 10, None, 1, 0, None, None, None]\n"
                // 96 ticks at 60, then 96 at 240.
                "1 None None 1 1.25 [(0, 0, 60), (96, 1, 240)]\n"
                "  " +
                keys +
                " [1, None, None, 0, 0, 'Tempo', False, False]\n"
                "  " +
                keys + " [2, 2, None, 1, 0, 'Bass Fretless', True, True]\n");
}

TEST(CliInfo, SmpteFilesTellFramesAndTimeAndNoMeasures) {
  TempDirectory dir;
  // 25 fps, 40 ticks a frame: 1000 ticks a second.
  dir.write_file("frames.mid", str(SmfBuilder(1, 0xE728)
                                       .track()
                                       .tempo(0, 250000)
                                       .note_on(0, 0, 60, 64)
                                       .note_off(2500, 0, 60)
                                       .end_of_track()
                                       .bytes()));
  const std::string path = dir.path() + "/frames.mid";
  CliRun text = run_cli_here({"info", path});
  ASSERT_EQ(text.exit_code, 0) << text.err;
  EXPECT_NE(text.out.find("  Type 1, 1 tracks, division SMPTE 25 fps, 40 ticks per frame, tempo 240, length 0:02.50\n"),
            std::string::npos)
      << text.out;
  CliRun json = run_cli_here({"info", "--json", path});
  ASSERT_EQ(json.exit_code, 0) << json.err;
  // Searched as one piece, so the order of the fields is checked along with their values. 59176 is
  // 0xE728 read as an unsigned number.
  EXPECT_NE(json.out.find("\"division\":59176,\"frames_per_second\":25,\"ticks_per_frame\":40,\"tempo\":240,"
                          "\"measures\":null,\"seconds\":2.5,\"tempos\":[{\"tick\":0,\"seconds\":0,\"bpm\":240}]"),
            std::string::npos)
      << json.out;
  // 0xE3 is -29, the code for 29.97 frames a second, and 0x50 is 80 ticks a frame. The track holds
  // no notes, so its end at tick 2397 alone gives the length.
  dir.write_file("drop.mid", str(SmfBuilder(0, 0xE350).track().end_of_track(2397).bytes()));
  CliRun drop = run_cli_here({"info", "--json", dir.path() + "/drop.mid"});
  EXPECT_NE(drop.out.find("\"frames_per_second\":29.97,\"ticks_per_frame\":80,"), std::string::npos) << drop.out;
  // 2397 / (80 * 29.97) is 0.99974975, which rounds to this value; a rate of 30 would give
  // 0.99875.
  EXPECT_NE(drop.out.find("\"seconds\":0.99975,"), std::string::npos) << drop.out;
}

// Positions read hours, minutes, seconds, frames and, after the point, ticks. Tick 1041 is 26
// frames and 1 tick, so 1 second, 1 frame, 1 tick; tick 2041 is 51 frames and 1 tick; the end at
// 2080 is 52 frames exactly.
TEST(SmpteListing, PositionsAreTimesAndTracksEndAtATime) {
  TestOpenFile own;
  ASSERT_TRUE(own.open_bytes(SmfBuilder(1, 0xE728)
                                 .track()
                                 .time_signature(0, 3, 2)
                                 .note_on(1041, 0, 60, 64)
                                 .note_off(1000, 0, 60)
                                 .end_of_track(39)
                                 .bytes()));
  StringListingOutput out;
  own.write_printed_listing(Text("FRAMES"), out);
  SCOPED_TRACE(out.bytes);
  EXPECT_EQ(out.bytes.rfind(" FRAMES   Type: 1    1 Tracks    SMPTE 25 fps, 40 ticks per frame\n", 0), 0u);
  // The line end in front ties each position to the start of its line.
  for (const char* line : {"\n 00:00:00:00.00  ", "\n 00:00:01:01.01  Note On", "\n 00:00:02:01.01  Note Off",
                           "\n Track End: 00:00:02:02.00\n"})
    EXPECT_NE(out.bytes.find(line), std::string::npos) << line;
  // The track has a 3/4 time signature, so bars could be worked out only by ignoring the division.
  EXPECT_EQ(out.bytes.find("Track Bars"), std::string::npos) << "frames count no measures";
}

// The conversion turns Type 0 into Type 1 and the reverse, and puts the new type's digit at the
// end of the output's name.
TEST(SmpteConversion, BothDirectionsKeepTheDivision) {
  TempDirectory dir;
  dir.write_file("zero.mid",
                 str(SmfBuilder(0, 0xE728).track().note_on(0, 0, 60, 64).note_off(40, 0, 60).end_of_track().bytes()));
  dir.write_file("one.mid",
                 str(SmfBuilder(1, 0xE350).track().note_on(0, 0, 60, 64).note_off(80, 0, 60).end_of_track().bytes()));
  CliRun run = run_cli_here({"convert", dir.path() + "/zero.mid", dir.path() + "/one.mid"});
  ASSERT_EQ(run.exit_code, 0) << run.err;
  for (const auto& [output, division] : {std::pair<const char*, std::string>{"zero1.mid", "\xE7\x28"},
                                         std::pair<const char*, std::string>{"one0.mid", "\xE3\x50"}}) {
    const std::string bytes = dir.read_file(output);
    // substr throws when it starts past the end, so a short output has to stop the test here.
    ASSERT_GE(bytes.size(), 14u) << output;
    // The division is bytes 12 and 13, after the tag, the length, the format and the track count,
    // high byte first.
    EXPECT_EQ(bytes.substr(12, 2), division) << output;
  }
}
