// What a conversion keeps: every channel message on its own channel, the end
// of the source, and the patterns of a Type 2 file one after another.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/conversion_fixture.h"

namespace {

// The tick of each track's End of Track in a file the conversions wrote.
std::vector<uint32_t> end_ticks(const std::string& file) {
  // Parses the file by itself and expects whole, well-formed chunks. Empty text, which the
  // converters below return when there is no output, gives no ticks, so callers check for an empty
  // result before comparing.
  std::vector<uint32_t> ends;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  auto be = [&](size_t at) {
    return uint32_t{bytes[at]} << 24 | bytes[at + 1] << 16 | bytes[at + 2] << 8 | bytes[at + 3];
  };
  // Track chunks start behind the 14-byte header.
  size_t at = 14;
  while (at + 8 <= file.size()) {
    const size_t end = at + 8 + be(at + 4);
    size_t pos = at + 8;
    uint32_t tick = 0;
    // Running status does not carry over from one track to the next, so tick and status start
    // again here.
    uint8_t status = 0;
    auto vlq = [&] {
      uint32_t value = 0;
      while (pos < end) {
        const uint8_t b = bytes[pos++];
        // Seven bits per byte, highest first: 81 40 gives 1 * 128 + 64 = 192.
        value = value << 7 | (b & 0x7F);
        if (b < 0x80) break;
      }
      return value;
    };
    while (pos < end) {
      tick += vlq();
      // A byte below 80 is data under running status; it stays unread so that the skip below
      // counts it.
      if (bytes[pos] >= 0x80) status = bytes[pos++];
      if (status == 0xFF) {
        const uint8_t type = bytes[pos++];
        const uint32_t length = vlq();
        if (type == 0x2F) ends.push_back(tick);
        pos += length;
      } else if (status == 0xF0 || status == 0xF7) {
        pos += vlq();
      } else {
        // Program change (C0) and channel pressure (D0) carry one data byte. The mask catches
        // both; E0 keeps its third bit and takes two.
        pos += (status & 0xE0) == 0xC0 ? 1 : 2;
      }
    }
    // Goes on by the chunk's stated length, wherever the parsing of its events stopped.
    at = end;
  }
  return ends;
}

// A source converted by the screen (every filter allowed, the defaults taken): the output's bytes.
std::string converted_on_screen(const Bytes& source) {
  // Byte 9 is the low byte of the header's format. A Type 0 source is looked for as SONG1.MID,
  // Types 1 and 2 as SONG0.MID. A missing output becomes "", which the callers' comparisons then
  // report.
  ConversionRun run;
  run.convert(source);
  const char* name = source[9] == 0 ? "SONG1.MID" : "SONG0.MID";
  return run.t.dir.exists(name) ? run.t.dir.read_file(name) : std::string();
}

// The same by the command line, to the Type given.
std::string converted_by_command(const Bytes& source, int to_type) {
  TempDirectory dir;
  dir.write_file("song.mid", source);
  CliRun run = run_cli_here({"convert", "--to", std::to_string(to_type), dir.path() + "/song.mid"});
  // EXPECT lets the function go on after a failure, so the file may be absent below; "" is
  // returned then.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  const std::string output = to_type == 1 ? "song1.mid" : "song0.mid";
  return dir.exists(output) ? dir.read_file(output) : std::string();
}

// Joins the tracks' hex text with " | ", so one comparison checks the number of tracks, their
// order and their bytes.
std::string tracks_of(const std::string& file) {
  std::string out;
  for (const std::string& track : read_written_file(file).track_data) out += (out.empty() ? "" : " | ") + track;
  return out;
}

// A Type 1 source and the single track expected when it is merged to Type 0, with the channel in
// each status byte unchanged.
struct ChannelCase {
  const char* name;
  Bytes source;  // Type 1
  const char* merged;
};

TEST(ConversionsKeepTheMusic, EveryChannelMessageKeepsItsOwnChannel) {
  std::vector<uint8_t> setup_channels = {0, 1, 2, 3, 4, 5, 6};
  SmfBuilder setup(1, 96);
  setup.track();
  // Channel c gets program c + 10, so channels 0 to 6 show as 0A to 10 and a message moved to
  // another channel cannot match.
  for (uint8_t c : setup_channels) setup.program(0, c, static_cast<uint8_t>(c + 10));
  setup.end_of_track().track().note_on(0, 0, 60, 100).note_on(96, 0, 60, 0).end_of_track();
  // Events merge by tick, and at equal ticks the earlier track goes first: in the first case 93
  // comes before 90 at tick 0 and again at tick 96 (60). The status is left out only where it
  // repeats, as in "60 3C 00" of the second case.
  const ChannelCase cases[] = {
      {"a piccolo on channel 4 in track 1, a flute on channel 1 in track 2",
       SmfBuilder(1, 96)
           .track()
           .note_on(0, 3, 72, 100)
           .note_on(96, 3, 72, 0)
           .end_of_track()
           .track()
           .note_on(0, 0, 60, 100)
           .note_on(96, 0, 60, 0)
           .end_of_track()
           .bytes(),
       "00 93 48 64 00 90 3C 64 60 93 48 00 00 90 3C 00 00 FF 2F 00"},
      {"a setup of seven channels in track 1", setup.bytes(),
       "00 C0 0A 00 C1 0B 00 C2 0C 00 C3 0D 00 C4 0E 00 C5 0F 00 C6 10 00 90 3C 64 60 3C 00 00 FF 2F 00"},
      {"a track that uses two channels",
       SmfBuilder(1, 96)
           .track()
           .end_of_track()
           .track()
           .note_on(0, 1, 60, 100)
           .note_on(0, 2, 64, 100)
           .note_on(10, 1, 60, 0)
           .note_on(0, 2, 64, 0)
           .end_of_track()
           .bytes(),
       "00 91 3C 64 00 92 40 64 0A 91 3C 00 00 92 40 00 00 FF 2F 00"},
  };
  for (const ChannelCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(tracks_of(converted_on_screen(c.source)), normal_hex_text(c.merged));
    EXPECT_EQ(tracks_of(converted_by_command(c.source, 0)), normal_hex_text(c.merged));
  }
}

struct EndCase {
  const char* name;
  Bytes source;
  uint32_t end;  // of the source, and of every output track
};

// The deltas add up to the ends given: 384 + 116 + 100 = 600 in the first case, 96 + 904 = 1000 in
// the third. None of the ends lies on a bar line, so rounding up would show: at 96 ticks a
// quarter, the 3/4 bar that starts at 384 runs to 672, not 600.
std::vector<EndCase> end_cases() {
  return {
      {"Type 0: End of Track after the last event, a bar of 4/4 then 3/4",
       SmfBuilder(0, 96)
           .track()
           .time_signature(0, 4, 2)
           .note_on(0, 0, 60, 100)
           .time_signature(384, 3, 2)
           .note_on(116, 0, 60, 0)
           .note_on(0, 9, 36, 100)
           .end_of_track(100)
           .bytes(),
       600},
      {"Type 0: no End of Track, the chunk ends after the last event",
       SmfBuilder(0, 96).track().note_on(0, 0, 60, 100).note_on(700, 0, 60, 0).bytes(), 700},
      {"Type 1: the latest End of Track, after its track's last event",
       SmfBuilder(1, 96)
           .track()
           .tempo(0, 500000)
           .time_signature(0, 3, 2)
           .end_of_track()
           .track()
           .note_on(0, 0, 60, 100)
           .note_on(96, 0, 60, 0)
           .end_of_track(904)
           .track()
           .note_on(0, 1, 62, 100)
           .note_on(500, 1, 62, 0)
           .end_of_track()
           .bytes(),
       1000},
      {"Type 1: a track without music ends latest",
       SmfBuilder(1, 96)
           .track()
           .time_signature(0, 4, 2)
           .time_signature(384, 3, 2)
           .end_of_track()
           .track()
           .note_on(0, 0, 60, 100)
           .note_on(96, 0, 60, 0)
           .end_of_track()
           .track()
           .text(0, 0x03, "Name")
           .end_of_track(2000)
           .bytes(),
       2000},
  };
}

TEST(ConversionsKeepTheMusic, AConvertedFileEndsWhereItsSourceEnds) {
  for (const EndCase& c : end_cases()) {
    SCOPED_TRACE(c.name);
    const std::string once = converted_on_screen(c.source);
    const std::vector<uint32_t> ends = end_ticks(once);
    ASSERT_FALSE(ends.empty());
    // One copy of the expected end per track found, so the check holds for outputs with one track
    // or several.
    EXPECT_EQ(ends, std::vector<uint32_t>(ends.size(), c.end));
    // The command is told the Type that the screen picks for itself, the opposite one, so that the
    // two files can be compared byte for byte.
    const int to_type = c.source[9] == 0 ? 1 : 0;
    EXPECT_EQ(converted_by_command(c.source, to_type), once) << "the command line writes the same";
  }
}

// Back and forth, four times: no conversion adds a bar or moves the end.
TEST(ConversionsKeepTheMusic, FourConversionsInARowEndWhereTheSourceEnds) {
  for (const EndCase& c : end_cases()) {
    SCOPED_TRACE(c.name);
    std::string file(c.source.begin(), c.source.end());
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(k);
      // Each output is the next source. Its Type is read from its own header, so a Type 0 file
      // goes to 1, 0, 1 and back to 0.
      file = converted_on_screen(Bytes(file.begin(), file.end()));
      const std::vector<uint32_t> ends = end_ticks(file);
      ASSERT_FALSE(ends.empty());
      EXPECT_EQ(ends, std::vector<uint32_t>(ends.size(), c.end));
    }
  }
}

// Three patterns, each timed from its own start: 192 ticks, 48 and 50.
Bytes three_patterns() {
  // The lengths include the wait before each End of Track: 96 + 96, then 48, then 10 + 10 + 30.
  // Played in a row, the patterns start at 0, 192 and 240 and end at 290.
  return SmfBuilder(2, 96)
      .track()
      .note_on(0, 0, 60, 100)
      .note_on(96, 0, 60, 0)
      .end_of_track(96)
      .track()
      .tempo(0, 400000)
      .note_on(0, 1, 62, 100)
      .note_on(48, 1, 62, 0)
      .end_of_track()
      .track()
      .note_on(10, 0, 64, 100)
      .note_on(10, 0, 64, 0)
      .end_of_track(30)
      .bytes();
}

TEST(Type2Files, ThePatternsPlayOneAfterAnotherInTrackOrder) {
  // The second pattern's tempo (06 1A 80 = 400000) lands on 192, which is 60 after the note off at
  // 96. The third pattern's note comes 0A after 240, and End of Track 1E (30) after 260, at 290.
  const std::string type0 =
      "00 90 3C 64 60 3C 00 60 FF 51 03 06 1A 80 00 91 3E 64 30 3E 00 0A 90 40 64 0A 40 00 1E FF 2F 00";
  EXPECT_EQ(tracks_of(converted_on_screen(three_patterns())), normal_hex_text(type0)) << "F3 on the screen";
  EXPECT_EQ(tracks_of(converted_by_command(three_patterns(), 0)), normal_hex_text(type0));
  // To Type 1, that Type 0 file split by channel.
  EXPECT_EQ(tracks_of(converted_by_command(three_patterns(), 1)),
            normal_hex_text("81 40 FF 51 03 06 1A 80 62 FF 2F 00") + " | " +
                normal_hex_text("00 90 3C 64 60 3C 00 81 1A 90 40 64 0A 40 00 1E FF 2F 00") + " | " +
                normal_hex_text("81 40 91 3E 64 30 3E 00 32 FF 2F 00"));
}

TEST(Type2Files, AreConvertedToType0ByDefaultAndToEitherOnRequest) {
  TempDirectory dir;
  dir.write_file("song.mid", three_patterns());
  CliRun run = run_cli_here({"convert", dir.path() + "/song.mid"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  // The count takes in the tempo, six note messages and one End of Track. Type 1 has three End of
  // Track events, hence 10 below.
  EXPECT_NE(run.err.find("converted to " + dir.path() + "/song0.mid (Type 0): 1 track, 8 events"), std::string::npos)
      << run.err;
  // Format 0, one track and the source's division of 96 (60).
  EXPECT_EQ(read_written_file(dir.read_file("song0.mid")).header,
            normal_hex_text("4D 54 68 64 00 00 00 06 00 00 00 01 00 60"));
  run = run_cli_here({"convert", "--to", "1", dir.path() + "/song.mid"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.err.find("converted to " + dir.path() + "/song1.mid (Type 1): 3 tracks, 10 events"), std::string::npos)
      << run.err;
}

TEST(Type2Files, AreSummarisedAndListedLikeType1Files) {
  TempDirectory dir;
  dir.write_file("song.mid", three_patterns());
  CliRun info = run_cli_here({"info", dir.path() + "/song.mid"});
  EXPECT_EQ(info.exit_code, 0) << info.err;
  EXPECT_NE(info.out.find("  Type 2, 3 tracks, division 96 ppq"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("      3     1    --       1       0"), std::string::npos) << info.out;
  CliRun list = run_cli_here({"list", dir.path() + "/song.mid"});
  EXPECT_EQ(list.exit_code, 0) << list.err;
  // Each pattern timed from its own start: the third's first note on its tick 10.
  EXPECT_NE(list.out.find(" Track 3\n\n    1. 1.11  Note On:  Ch 1  E4"), std::string::npos) << list.out;
}

}  // namespace
