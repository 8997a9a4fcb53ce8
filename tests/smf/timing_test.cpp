// A file's time: its division as ticks per quarter note or SMPTE frames, the
// tempo map of all its tracks, and its length in seconds.
#include "smf/timing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smf/smf_builder.h"
#include "smf/smf_reader.h"

namespace {

// Loads the bytes into a stream and reads the header before asking for the timing, since
// file_timing needs the header's fields and goes on from the same stream. A header that fails to
// read marks the test failed but doesn't stop it.
FileTiming timing_of(const Bytes& bytes) {
  InputStream s;
  stream_take_bytes(s, bytes.data(), bytes.size());
  SmfHeader header;
  EXPECT_TRUE(read_smf_header(s, header));
  return file_timing(s, header);
}

// One file and its expected timing. tempo_ticks and tempo_seconds run in parallel, one entry of
// each per tempo event, so they must have the same length; only the length of tempo_ticks is
// checked before both are indexed.
struct TimingCase {
  const char* what;
  Bytes file;
  int64_t end_tick;
  double seconds;
  std::vector<int64_t> tempo_ticks;
  std::vector<double> tempo_seconds;
};

}  // namespace

TEST(FileTiming, EndAndSecondsThroughTheTempoMapOfAllTracks) {
  // Times given to the builder are deltas from the event before. With ticks per quarter note, a
  // stretch lasts ticks / division * tempo microseconds: in the halfway case 192 ticks at 96 are
  // two quarters of 0.5 s, then 192 more are two of 1 s, 3.0 s in all. The later track's tempo
  // leaves 96 ticks at the default 0.5 s, then 288 ticks at 0.25 s a quarter, 1.25 s. In SMPTE, 25
  // * 40 gives 1000 ticks a second whatever the tempo.
  const TimingCase cases[] = {
      {"no tempo: 120 beats a minute",
       SmfBuilder(1, 480).track().note_on(0, 0, 60, 64).end_of_track(960).bytes(),
       960,
       1.0,
       {},
       {}},
      {"a tempo change halfway",
       SmfBuilder(1, 96).track().tempo(0, 500000).tempo(192, 1000000).end_of_track(192).bytes(),
       384,
       3.0,
       {0, 192},
       {0.0, 1.0}},
      {"a tempo of a later track sets the time of the first",
       SmfBuilder(1, 96)
           .track()
           .note_on(0, 0, 60, 64)
           .end_of_track(384)
           .track()
           .tempo(96, 250000)
           .end_of_track()
           .bytes(),
       384,
       1.25,
       {96},
       {0.5}},
      {"the latest End of Track ends the file",
       SmfBuilder(1, 96).track().end_of_track(96).track().end_of_track(480).track().end_of_track(192).bytes(),
       480,
       2.5,
       {},
       {}},
      {"a track without End of Track ends at its last event",
       SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).note_off(288, 0, 60).bytes(),
       288,
       1.5,
       {},
       {}},
      {"a last event cut by the file's end is no event",
       SmfBuilder(1, 96).track().note_on(96, 0, 60, 64).raw("83 00 80 3C").bytes(),
       96,
       0.5,
       {},
       {}},
      {"a Type 0 file: its first track alone",
       SmfBuilder(0, 96).track().end_of_track(96).track().end_of_track(960).bytes(),
       96,
       0.5,
       {},
       {}},
      {"Type 2: the patterns one after another, the tempo carried on",
       SmfBuilder(2, 96).track().tempo(0, 1000000).end_of_track(96).track().end_of_track(96).bytes(),
       192,
       2.0,
       {0},
       {0.0}},
      {"SMPTE 25 fps, 40 ticks per frame: no tempo counts",
       SmfBuilder(1, 0xE728).track().tempo(0, 1000000).end_of_track(1000).bytes(),
       1000,
       1.0,
       {0},
       {0.0}},
      {"SMPTE 29.97 drop-frame, 80 ticks per frame",
       SmfBuilder(1, 0xE350).track().end_of_track(4800).bytes(),
       4800,
       4800 / (29.97 * 80),
       {},
       {}},
  };
  for (const TimingCase& c : cases) {
    SCOPED_TRACE(c.what);
    const FileTiming t = timing_of(c.file);
    EXPECT_EQ(t.end_tick, c.end_tick);
    EXPECT_NEAR(t.seconds, c.seconds, 1e-9);
    // Must stop the test on a mismatch, as the loop below indexes the expected lists by the size
    // of the actual one.
    ASSERT_EQ(t.tempos.size(), c.tempo_ticks.size());
    for (size_t i = 0; i < t.tempos.size(); ++i) {
      EXPECT_EQ(t.tempos[i].tick, c.tempo_ticks[i]) << i;
      EXPECT_NEAR(t.tempos[i].seconds, c.tempo_seconds[i], 1e-9) << i;
    }
  }
}

TEST(FileTiming, ADamagedTrackNeverReadsPastTheFile) {
  // A chunk that says it is far longer than the file, and one of a negative length.
  for (const char* length : {"7FFFFFF0", "FFFFFFF0"}) {
    Bytes file = SmfBuilder(1, 96).track_count(3).track().chunk_length(0).bytes();
    // An MTrk chunk with the false length, then a whole note-on at delta 0 and a second event, 96
    // ticks later, that lacks its last byte. The cut event must not count, so the end stays at
    // tick 0.
    const Bytes tail = hex_bytes(std::string("4D54726B") + length + "00 90 3C 40 60 3C");
    file.insert(file.end(), tail.begin(), tail.end());
    const FileTiming t = timing_of(file);
    EXPECT_EQ(t.end_tick, 0) << length;
  }
}

TEST(Division, TicksPerQuarterNoteOrSmpteFrames) {
  struct Case {
    uint16_t division;
    const char* text;
    bool smpte;
    int frames_per_second, ticks_per_frame;
  };
  // A set top bit marks SMPTE: the high byte is the negated frame rate, the low byte the ticks per
  // frame. 0xE728 is -25 and 40. 0xE3 is -29, reported as 29 though its text says 29.97; 0x7FFF is
  // the largest value still counted in quarter notes.
  const Case cases[] = {
      {96, "96 ppq", false, 0, 0},
      {0x7FFF, "32767 ppq", false, 0, 0},
      {0xE728, "SMPTE 25 fps, 40 ticks per frame", true, 25, 40},
      {0xE850, "SMPTE 24 fps, 80 ticks per frame", true, 24, 80},
      {0xE350, "SMPTE 29.97 drop-frame fps, 80 ticks per frame", true, 29, 80},
      {0xE264, "SMPTE 30 fps, 100 ticks per frame", true, 30, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.division);
    EXPECT_EQ(division_text(c.division), c.text);
    const SmpteTiming t = smpte_timing(c.division);
    EXPECT_EQ(t.smpte, c.smpte);
    EXPECT_EQ(t.frames_per_second, c.frames_per_second);
    EXPECT_EQ(t.ticks_per_frame, c.ticks_per_frame);
  }
}

TEST(SmptePosition, HoursMinutesSecondsFramesAndTheTickInTheFrame) {
  struct Case {
    uint16_t division;
    uint32_t tick;
    const char* text;
  };
  // At 0xE728 a second has 1000 ticks, so 1041 is one second, one frame of 40 and one tick. At
  // 0xE301 a tick is a frame: the first minute shows 1800 frames and the next nine 1798 each,
  // which puts minute ten at 1800 + 9 * 1798 = 17982.
  const Case cases[] = {
      {0xE728, 0, "00:00:00:00.00"},
      {0xE728, 39, "00:00:00:00.39"},
      {0xE728, 40, "00:00:00:01.00"},
      {0xE728, 1000 + 41, "00:00:01:01.01"},
      {0xE728, 1000 * 3661 + 80, "01:01:01:02.00"},
      {0xE264, 3000 * 59 + 2999, "00:00:59:29.99"},
      {0xE265, 101, "00:00:00:01.000"},  // 101 ticks a frame: the tick takes 3 digits
      // Drop-frame: 1800 frames after 0 show as minute 1, frame 2; the tenth minute skips nothing.
      {0xE301, 1799, "00:00:59:29.00"},
      {0xE301, 1800, "00:01:00:02.00"},
      {0xE301, 17982, "00:10:00:00.00"},
  };
  for (const Case& c : cases) {
    char out[SMPTE_POSITION_LIMIT];
    const int n = smpte_position_chars(smpte_timing(c.division), c.tick, out);
    // The text is taken by the returned count, so the check doesn't depend on a terminating null
    // in the buffer.
    EXPECT_EQ(std::string(out, static_cast<size_t>(n)), c.text) << c.division << " " << c.tick;
  }
}
