// What the conversions keep: the song events of Type 1 tracks without music
// in the merge, events at any tick, and delta times within four bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "setup/filters.h"
#include "support/conversion_fixture.h"
#include "support/corpus.h"

namespace {

namespace fs = std::filesystem;

struct SongTrackCase {
  const char* name;
  int filtered;  // a filter category set to filtered, 0 for none
  Bytes source;
  const char* merged;  // the output track's events
};

// Tracks 2 onward without music whose tempo, words or setup belong to the
// whole song are merged too, with their meta and system exclusive events
// only; every channel message merged stays on its own channel.
TEST(MergeTracksTest, SongEventsOfTracksWithoutMusicAreMerged) {
  const SongTrackCase cases[] = {
      {"tempo map in track 3", 0,
       SmfBuilder(1, 96)
           .track()
           .text(0, 0x03, "Song")
           .note_on(0, 0, 60, 100)
           .end_of_track()
           .track()
           .note_on(0, 1, 62, 100)
           .end_of_track()
           .track()
           .tempo(0, 500000)
           .tempo(192, 250000)
           .end_of_track()
           .track()
           .note_on(48, 4, 64, 100)
           .end_of_track()
           .bytes(),
       // An End of Track, here track 1's, cancels running status like any meta event.
       "00 FF 03 04 53 6F 6E 67 00 90 3C 64 00 91 3E 64 00 FF 51 03 07 A1 20 30 94 40 64 81 10 FF 51 03 03 "
       "D0 90 00 FF 2F 00"},
      {"words track in track 2, before the first track with music", 0,
       SmfBuilder(1, 96)
           .track()
           .note_on(0, 0, 60, 100)
           .end_of_track()
           .track()
           .text(0, 0x03, "Words")
           .text(0, 0x05, "la")
           .text(96, 0x05, "di")
           .end_of_track()
           .track()
           .note_on(0, 2, 62, 100)
           .note_off(96, 2, 62)
           .end_of_track()
           .bytes(),
       "00 90 3C 64 00 FF 03 05 57 6F 72 64 73 00 FF 05 02 6C 61 00 92 3E 64 60 FF 05 02 64 69 00 82 3E 00 "
       "00 FF 2F 00"},
      {"setup system exclusive track", 0,
       SmfBuilder(1, 96)
           .track()
           .tempo(0, 500000)
           .end_of_track()
           .track()
           .text(0, 0x03, "Setup")
           .sysex(0, hex_bytes("7E 7F 09 01 F7"))
           .end_of_track()
           .track()
           .program(0, 3, 5)
           .note_on(0, 3, 60, 100)
           .end_of_track()
           .bytes(),
       "00 FF 51 03 07 A1 20 00 FF 03 05 53 65 74 75 70 00 F0 05 7E 7F 09 01 F7 00 C3 05 00 93 3C 64"
       "00 FF 2F 00"},
      {"a track of names, port and channel prefix only stays out", 0,
       SmfBuilder(1, 96)
           .track()
           .tempo(0, 500000)
           .end_of_track()
           .track()
           .meta(0, 0x00, hex_bytes("00 02"))
           .text(0, 0x03, "Name")
           .text(0, 0x04, "Piano")
           .meta(0, 0x20, hex_bytes("01"))
           .meta(0, 0x21, hex_bytes("00"))
           .end_of_track()
           .track()
           .note_on(0, 3, 60, 100)
           .end_of_track()
           .bytes(),
       "00 FF 51 03 07 A1 20 00 93 3C 64 00 FF 2F 00"},
      // Its program change is filtered and its stray note off has no channel of
      // its own: neither is written, and its late tempo comes in time order.
      {"a track with filtered messages and a late tempo", 1,
       SmfBuilder(1, 96)
           .track()
           .end_of_track()
           .track()
           .program(0, 1, 5)
           .note_off(0, 1, 40)
           .tempo(1000, 400000)
           .end_of_track()
           .track()
           .note_on(10, 3, 60, 100)
           .note_on(980, 3, 60, 0)
           .end_of_track()
           .bytes(),
       "0A 93 3C 64 87 54 3C 00 0A FF 51 03 06 1A 80 00 FF 2F 00"},
  };
  for (const SongTrackCase& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRun run;
    if (c.filtered != 0) run.p.file.filters.allowed[c.filtered] = false;
    WrittenFile out = run.convert(c.source);
    ASSERT_EQ(out.track_data.size(), 1u);
    EXPECT_EQ(out.track_data[0], normal_hex_text(c.merged));
    EXPECT_EQ(out.size, out.data_length);  // the file ends with its track
  }
}

bool starts_with(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

// Both conversions: the channel track of a Type 0 source's conversion, the
// one track of a Type 1 source's (whose track 1 is empty).
std::string channel_track(const WrittenFile& out) { return out.track_data.empty() ? "" : out.track_data.back(); }

Bytes in_both_formats(int format, const std::string& events) {
  SmfBuilder smf(static_cast<uint16_t>(format), 96);
  if (format == 1) smf.track().end_of_track();
  return smf.track().raw(events).end_of_track().bytes();
}

// No tick is an end mark: events at and after tick 99,999,999 are written,
// in a pass over one channel and in the merge.
TEST(MergeTracksTest, EventsAtAnyTickAreWritten) {
  for (int format : {0, 1}) {
    for (uint32_t gap : {99999998u, 99999999u, 100000000u}) {
      SCOPED_TRACE("format " + std::to_string(format) + ", gap " + std::to_string(gap));
      ConversionRun run;
      std::string events = "00 90 3C 64 " + hex_text(vlq_bytes(gap)) + " 3E 64 01 40 64";
      WrittenFile out = run.convert(in_both_formats(format, events));
      EXPECT_TRUE(starts_with(channel_track(out), normal_hex_text(events))) << channel_track(out);
    }
  }
}

// A gap between two written events larger than four bytes hold (a filtered
// event between two longest delta times, as only a damaged file has) is cut
// to 0x0FFFFFFF.
TEST(MergeTracksTest, DeltaTimesWrittenFitFourBytes) {
  for (int format : {0, 1}) {
    SCOPED_TRACE("format " + std::to_string(format));
    ConversionRun run;
    run.p.file.filters.allowed[1] = false;
    WrittenFile out = run.convert(in_both_formats(format, "00 90 3C 64 FF FF FF 7F C0 05 FF FF FF 7F 90 3E 64"));
    EXPECT_TRUE(starts_with(channel_track(out), normal_hex_text("00 90 3C 64 FF FF FF 7F 3E 64")))
        << channel_track(out);
  }
}

// A track's events of one tick are written together before the next track's,
// also where some of them are meta or system exclusive events, lie close to
// the track's end or continue running status after such an event.
TEST(MergeTracksTest, ATracksEventsOfOneTickStayTogetherWhateverTheirKind) {
  struct Case {
    const char* name;
    const char* track2;  // channel 0
    const char* track3;  // channel 1
    const char* merged;  // the output track's events after track 1's tempo
  };
  const Case cases[] = {
      {"a meta event, a system exclusive and running status after them",
       "00 90 3C 64 00 FF 01 01 41 00 3E 64 00 F0 02 01 F7 00 40 64 60 80 3C 00", "00 91 45 64 60 45 00",
       "00 90 3C 64 00 FF 01 01 41 00 90 3E 64 00 F0 02 01 F7 00 90 40 64 00 91 45 64 60 80 3C 00 00 91 45 "
       "00 00 FF 2F 00"},
      {"the last events of a track", "00 90 3C 64 00 3E 64 00 40 64", "00 91 45 64",
       "00 90 3C 64 00 3E 64 00 40 64 00 91 45 64 00 FF 2F 00"},
      {"one data byte, two, and a delta time of three bytes", "00 C0 05 00 90 3C 64 00 E0 00 40 81 80 00 80 3C 00",
       "00 91 45 64 81 80 00 45 00",
       "00 C0 05 00 90 3C 64 00 E0 00 40 00 91 45 64 81 80 00 80 3C 00 00 91 45 00 00 FF 2F 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConversionRun run;
    const Bytes source = SmfBuilder(1, 96)
                             .track()
                             .tempo(0, 500000)
                             .end_of_track()
                             .track()
                             .raw(c.track2)
                             .end_of_track()
                             .track()
                             .raw(c.track3)
                             .end_of_track()
                             .bytes();
    WrittenFile out = run.convert(source);
    ASSERT_EQ(out.track_data.size(), 1u);
    EXPECT_EQ(out.track_data[0], normal_hex_text(std::string("00 FF 51 03 07 A1 20 ") + c.merged));
  }
}

// Many tracks with music, on channels 0 to 15 in turn: their notes come out
// in time order, the lower track first where times are equal, whether the
// tracks meet on a few ticks or each has a tick of its own.
TEST(MergeTracksTest, ManyTracksMergeInTimeOrderTheLowerTrackFirst) {
  struct Case {
    const char* name;
    int tracks;
    uint32_t (*tick_of)(int track);
  };
  const Case cases[] = {
      {"40 tracks on 13 ticks", 40, [](int track) { return static_cast<uint32_t>((track * 7) % 13) * 10; }},
      {"97 tracks on 13 ticks", 97, [](int track) { return static_cast<uint32_t>((track * 7) % 13) * 10; }},
      {"60 tracks on ticks of their own", 60, [](int track) { return static_cast<uint32_t>((track * 37) % 61) * 3; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmfBuilder smf(1, 96);
    smf.track().tempo(0, 500000).end_of_track();
    for (int t = 0; t < c.tracks; ++t)
      smf.track().note_on(c.tick_of(t), static_cast<uint8_t>(t % 16), static_cast<uint8_t>(t + 20), 100).end_of_track();

    std::string expected;
    uint32_t last_tick = 0;
    for (uint32_t tick = 0; tick <= 200; ++tick) {
      for (int t = 0; t < c.tracks; ++t) {
        if (c.tick_of(t) != tick) continue;
        expected += hex_text(vlq_bytes(tick - last_tick)) + " " +
                    hex_text(Bytes{static_cast<uint8_t>(0x90 | t % 16), static_cast<uint8_t>(t + 20), 100}) + " ";
        last_tick = tick;
      }
    }
    ConversionRun run;
    WrittenFile out = run.convert(smf.bytes());
    ASSERT_EQ(out.track_data.size(), 1u);
    EXPECT_TRUE(starts_with(out.track_data[0], "00 FF 51 03 07 A1 20 " + expected)) << out.track_data[0];
  }
}

const fs::path CORPUS = corpus_folder();

// A real file whose tempo lies in track 2, beside the meter in track 1: the
// merged file plays at the source's speed, since its one tempo event comes
// along, at tick 0 after track 1's meta events.
TEST(MergeTracksTest, ATempoTrackOfARealFileIsMerged) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  const fs::path file = CORPUS / "real" / "TJ230BPM.MID";
  if (!fs::exists(file)) GTEST_SKIP() << "needs " << file << " in the corpus";
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  const std::string source = bytes.str();
  ConversionRun run;
  set_filter_start_values(run.p.file.filters);
  WrittenFile out = run.convert(Bytes(source.begin(), source.end()));
  ASSERT_EQ(out.track_data.size(), 1u);
  const std::string tempo = "00 FF 51 03 03 FB 06";  // 260,870 microseconds a quarter note: 230 beats a minute
  const size_t at = out.track_data[0].find(tempo);
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(out.track_data[0].find(tempo, at + 1), std::string::npos);
  EXPECT_EQ(out.track_data[0].find("FF 51"), at + 3);       // the first tempo event, as the only one
  EXPECT_TRUE(starts_with(out.track_data[0], "00 FF 03"));  // track 1's name comes first
}

}  // namespace
