/*
 * Runs the event writer over small MIDI files built in memory and compares the bytes it leaves in
 * the output buffer, as hex text, with expected ones. Bytes go in through source(), which opens
 * them and primes a cursor; copy_stream() then calls copy_next_event() until that cursor is
 * finished, and written() reads the buffer back. The tests work on one Program through the
 * fixture's references, so a change to p.file.writer is also a change to w. GoogleTest builds a
 * new fixture for each test, but the cases inside a test share one. Case loops therefore rewind
 * the output before each case, and those that copy events also reset the track state.
 */
#include "convert/event_writer.h"

#include <gtest/gtest.h>

#include <string>

#include "convert/output_stream.h"
#include "setup/drum_map.h"
#include "smf/smf_builder.h"
#include "support/smf_fixture.h"
#include "support/test_program.h"

namespace {

// Gives upper-case pairs with one space between them and none at the ends, "" for no bytes. Tests
// that compare written() with a bare literal depend on exactly this form.
std::string hex(const Bytes& bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (uint8_t b : bytes) {
    if (!out.empty()) out += ' ';
    // High half first: 0x3C gives 3, then C.
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// Parses the text and prints it again, so spacing in an expected string does not matter. The
// header test needs this: its two joined literals meet as "E04D".
std::string normal_hex(const std::string& text) { return hex(hex_bytes(text)); }

// A source file open as the input stream and an output open for writing, with
// every filter allowed and the identity drum map; one stream at a time is
// copied into the output the way the conversions copy it.
struct WriterFixture : ::testing::Test {
  // Members are initialised in the order declared, so t has to stay first: p refers into it, and
  // the references below are bound through p.
  TestProgram t;
  Program& p = t.p();
  SmfRecords& file = p.file;
  WriterState& w = p.file.writer;
  OutputStream& out = p.file.output;

  WriterFixture() {
    // Filter categories count from 1, so index 0 is not set here.
    for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
    reset_drum_map(p.drum_map);
    w.files = &p.files;
    w.drum_map = &p.drum_map;
    // No test opens a stream 17, so no note is renumbered until a test names its own stream as the
    // drum stream.
    p.file.writer.drum_stream = 17;
    output_open(p.file.output, p.files, "OUT.MID");
  }

  // One track chunk at byte 14 read as stream s.
  void source(const Bytes& smf, uint8_t s = 0) {
    // Case loops call source() repeatedly on one fixture, so the input left open by the case
    // before is closed first.
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    open_smf_bytes(t, smf);
    p.file.input.block_size = INPUT_BLOCK_LARGE;
    // The first track chunk follows the 14-byte header chunk: 4 bytes of name, 4 of length and 6
    // of data.
    add_stream(s, 14);
  }
  // Puts a cursor on the first byte after the chunk's name and length, 14 + 8 = 22 for the first
  // track, with no status remembered. Priming comes last because copy_stream() reads
  // next_event_time before it copies anything. The finished flag is not touched here, so a reused
  // cursor relies on the two calls at the end to clear it.
  void add_stream(uint8_t s, int32_t chunk_start) {
    p.file.writer.cursors[s].position = chunk_start + 8;
    p.file.writer.cursors[s].running_status = 0;
    p.file.writer.cursors[s].channel_status = 0;
    set_stream_end(file, w, s, chunk_start);
    prime_stream(file, w, s);
  }

  // Copies the whole stream with the selection; bounded so a fault cannot hang the test.
  void copy_stream(uint8_t s, uint8_t selection) {
    p.file.writer.current_stream = s;
    for (int guard = 0; guard < 100000 && !p.file.writer.cursors[s].finished; ++guard) {
      // The writer takes delta times from current_time, so it must hold the event's tick before
      // the copy. With the last write at tick 0 and an event at tick 10, the delta written is 0A.
      p.file.writer.current_time = p.file.writer.cursors[s].next_event_time;
      copy_next_event(file, w, out, s, selection);
    }
    // A failed ASSERT leaves only this helper; the calling test still goes on to compare its
    // output.
    ASSERT_TRUE(p.file.writer.cursors[s].finished);
  }

  // The output so far; every test stays inside the first buffer.
  std::string written() const { return hex(Bytes(p.file.output.buffer, p.file.output.buffer + p.file.output.fill)); }
};

using EventWriterTest = WriterFixture;

// Each byte carries seven bits, highest group first, with the top bit set on all but the last. The
// cases sit on both sides of each change in length: 127 fits one byte, while 128 splits into 1 and
// 0 and gives 81 00.
TEST_F(EventWriterTest, VariableLengthQuantities) {
  struct Case {
    int32_t value;
    const char* bytes;
  };
  const Case cases[] = {{0, "00"},
                        {127, "7F"},
                        {128, "81 00"},
                        {16383, "FF 7F"},
                        {16384, "81 80 00"},
                        {2097151, "FF FF 7F"},
                        {2097152, "81 80 80 00"},
                        {268435455, "FF FF FF 7F"},
                        // Four bytes at most: a larger value is cut to the largest.
                        {268435456, "FF FF FF 7F"},
                        {2147483647, "FF FF FF 7F"},
                        {-1, "FF FF FF 7F"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    // Rewinds the buffer so that written() shows this case alone.
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    // The two times start out different, so finding 777 in last_written_time afterwards proves
    // that write_vlq() moved it.
    p.file.writer.current_time = 777;
    p.file.writer.last_written_time = 0;
    write_vlq(w, out, c.value);
    EXPECT_EQ(written(), normal_hex(c.bytes));
    EXPECT_EQ(p.file.writer.last_written_time, 777);
  }
}

TEST_F(EventWriterTest, HeaderChunkCarriesFormatTracksAndTheSourceDivision) {
  // 480 ticks, with two different bytes, so a division written low byte first would show up as E0
  // 01.
  p.file.header.division = 0x01E0;
  // The arguments after the output are format, track count and division: 1 and 3 become 00 01 00
  // 03. The second header lands right behind the first, and one comparison covers both.
  write_header_chunk(w, out, 1, 3, p.file.header.division);
  write_header_chunk(w, out, 0, 1, p.file.header.division);
  EXPECT_EQ(written(), normal_hex("4D 54 68 64 00 00 00 06 00 01 00 03 01 E0"
                                  "4D 54 68 64 00 00 00 06 00 00 00 01 01 E0"));
}

// The delta before End of Track is end_time minus last_written_time, or 0 when the end is not
// later. 1536 - 1000 = 536 = 4 * 128 + 24, written 84 18, which makes the chunk 5 bytes long; an
// end at 900 after an event at 1000 gives delta 00 and 4 bytes.
TEST_F(EventWriterTest, EndOfTrackFallsOnTheEndTimeOrTheLastEvent) {
  struct Case {
    int32_t last_written;
    int32_t end_time;
    const char* track;
  };
  const Case cases[] = {
      {1000, 1536, "4D 54 72 6B 00 00 00 05 84 18 FF 2F 00"},  // 536: tick 1536
      {1000, 1000, "4D 54 72 6B 00 00 00 04 00 FF 2F 00"},    {1000, 900, "4D 54 72 6B 00 00 00 04 00 FF 2F 00"},
      {0, 768, "4D 54 72 6B 00 00 00 05 86 00 FF 2F 00"},     {0, 0, "4D 54 72 6B 00 00 00 04 00 FF 2F 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.last_written) + " / " + std::to_string(c.end_time));
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    reset_track_output(file, w);
    begin_track(w, out);
    // The times are set by hand after begin_track(), standing for a track whose last event was
    // written at that tick. The chunk length is therefore known only when end_track() runs.
    p.file.writer.last_written_time = c.last_written;
    p.file.writer.current_time = c.last_written;
    p.file.writer.end_time = c.end_time;
    end_track(w, out);
    EXPECT_EQ(written(), normal_hex(c.track));
    // Filling in the length must leave the output at its end, or the next chunk would overwrite
    // this one.
    EXPECT_EQ(output_position(p.file.output), static_cast<int32_t>(p.file.output.fill));
  }
}

// The dropped program change leaves its delta to the next event: 10 + 86 = 96, written 60. The
// second note goes out without a status byte because 90 is still the last status written.
TEST_F(EventWriterTest, WorkedExampleDropsAFilteredProgramChangeAndKeepsRunningStatus) {
  p.file.filters.allowed[1] = false;
  source(
      SmfBuilder(0, 96).track().note_on(0, 0, 60, 100).program(10, 0, 5).note_on(86, 0, 60, 0).end_of_track().bytes());
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 90 3C 64 60 3C 00");
}

// Running status of the output: kept across events that are not written,
// broken by any meta or system exclusive event read, even one not copied.
TEST_F(EventWriterTest, RunningStatusAcrossEventsBetweenTwoNotes) {
  // The event under test stands at tick 5 between a note at tick 0 and one at tick 10. Expected
  // text ending in "0A 3E 64" means running status held; "0A 90 3E 64" means it was broken
  // although nothing was written in between.
  struct Case {
    const char* name;
    const char* between;  // event bytes at delta 5
    uint8_t selection;
    const char* expected;
  };
  const Case cases[] = {
      {"filtered volume pedal", "B0 07 40", 0, "00 90 3C 64 0A 3E 64"},
      {"filtered other controller", "B0 0B 40", CHANNEL_FILTER_ALL, "00 90 3C 64 0A 3E 64"},
      {"other channel's note", "91 3C 64", 0, "00 90 3C 64 0A 3E 64"},
      {"allowed controller", "B0 40 7F", 0, "00 90 3C 64 05 B0 40 7F 05 90 3E 64"},
      {"meta in a channel pass", "FF 01 01 41", 0, "00 90 3C 64 0A 90 3E 64"},
      {"sysex in a channel pass", "F0 02 7E F7", 0, "00 90 3C 64 0A 90 3E 64"},
      {"meta copied", "FF 01 01 41", CHANNEL_FILTER_ALL, "00 90 3C 64 05 FF 01 01 41 05 90 3E 64"},
      {"sysex copied", "F0 02 7E F7", CHANNEL_FILTER_ALL, "00 90 3C 64 05 F0 02 7E F7 05 90 3E 64"},
      {"timing clock, never copied", "F8", CHANNEL_FILTER_ALL, "00 90 3C 64 0A 3E 64"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    reset_track_output(file, w);
    // Category 2 drops the volume pedal and 7 the other controllers. Controller 40 belongs to
    // category 3, which stays open, so the "allowed controller" row is still copied.
    p.file.filters.allowed[2] = false;
    p.file.filters.allowed[7] = false;
    source(SmfBuilder(0, 96)
               .track()
               .note_on(0, 0, 60, 100)
               .event(5, c.between)
               .note_on(5, 0, 62, 100)
               .end_of_track()
               .bytes());
    copy_stream(0, c.selection);
    EXPECT_EQ(written(), normal_hex(c.expected));
  }
}

TEST_F(EventWriterTest, EachCategoryFilterDropsItsMessages) {
  struct Case {
    int category;
    const char* event;
  };
  // Controllers 00 to 1F have a fine partner 20 higher, and the pairs listed share a category: 07
  // and 27 are both in 2, 01 and 21 both in 5.
  const Case cases[] = {{1, "C0 05"},
                        {2, "B0 07 40"},
                        {2, "B0 27 40"},
                        {3, "B0 40 7F"},
                        {4, "B0 42 7F"},
                        {5, "B0 01 40"},
                        {5, "B0 21 40"},
                        {6, "D0 30"},
                        {7, "B0 02 40"},
                        {7, "B0 05 40"},
                        {7, "B0 22 40"},
                        {7, "B0 43 7F"},
                        {9, "E0 00 40"},
                        {10, "B0 04 40"},
                        {10, "B0 24 40"},
                        {11, "B0 47 40"},
                        {12, "B0 48 40"},
                        {14, "B0 0A 40"},
                        {15, "B0 46 40"},
                        {16, "A0 3C 40"},
                        // The rest of the Other Controllers: bank select, data entry, expression,
                        // RPN and NRPN numbers, effects and the channel mode messages.
                        {7, "B0 00 01"},
                        {7, "B0 20 00"},
                        {7, "B0 06 40"},
                        {7, "B0 26 00"},
                        {7, "B0 0B 64"},
                        {7, "B0 41 7F"},
                        {7, "B0 5B 28"},
                        {7, "B0 60 00"},
                        {7, "B0 61 00"},
                        {7, "B0 62 02"},
                        {7, "B0 63 01"},
                        {7, "B0 64 00"},
                        {7, "B0 65 00"},
                        {7, "B0 79 00"},
                        {7, "B0 7B 00"},
                        {7, "B0 7F 00"}};
  for (const Case& c : cases) {
    for (bool allowed : {true, false}) {
      SCOPED_TRACE(std::string(c.event) + (allowed ? " allowed" : " filtered"));
      p.file.output.fill = p.file.output.index = 0;
      p.file.output.position = 0;
      reset_track_output(file, w);
      // Opens all sixteen categories again before setting one, so a filter closed for the row
      // before cannot drop this row's event.
      for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
      p.file.filters.allowed[c.category] = allowed;
      source(SmfBuilder(0, 96).track().event(4, c.event).end_of_track().bytes());
      copy_stream(0, CHANNEL_FILTER_ALL);
      // A filtered event leaves no trace, not even its delta time, because a delta is written only
      // together with an event.
      EXPECT_EQ(written(), allowed ? "04 " + normal_hex(c.event) : "");
    }
  }
}

// Note 35 (23) becomes 36 (24) in the note on, the note off and the note on with velocity 0, while
// the key pressure keeps 23.
TEST_F(EventWriterTest, DrumMapRenumbersNoteOnAndNoteOffOnlyOnTheDrumStream) {
  p.drum_map.notes[35] = 36;
  // Makes a wrong lookup visible. The damaged number 85 is written as 05, its low seven bits; had
  // the map been asked for 5, the output would show 63.
  p.drum_map.notes[5] = 99;
  const Bytes smf = SmfBuilder(0, 96)
                        .track()
                        .note_on(0, 9, 35, 100)
                        .key_pressure(1, 9, 35, 16)
                        .note_off(1, 9, 35, 64)
                        .note_on(1, 9, 35, 0)
                        .event(1, "99 85 40")  // a damaged note number: no map entry
                        .end_of_track()
                        .bytes();
  source(smf);
  // The writer goes by the stream's number, not by the MIDI channel: the second run copies the
  // same channel 10 events with 17 here, and 23 stays 23.
  p.file.writer.drum_stream = 0;
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 99 24 64 01 A9 23 10 01 89 24 40 01 99 24 00 01 05 40");

  p.file.output.fill = p.file.output.index = 0;
  p.file.output.position = 0;
  reset_track_output(file, w);
  source(smf);
  p.file.writer.drum_stream = 17;
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 99 23 64 01 A9 23 10 01 89 23 40 01 99 23 00 01 05 40");
}

// Stream 5 holds events of channels 2 and 3 (counted from 0). They come out as 92, 93 and C3, so
// the channel is taken from the status byte and not from the stream number.
TEST_F(EventWriterTest, ChannelMessagesKeepTheirOwnChannel) {
  source(
      SmfBuilder(1, 96).track().note_on(0, 2, 60, 100).note_on(0, 3, 62, 100).program(3, 3, 7).end_of_track().bytes(),
      5);
  copy_stream(5, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 92 3C 64 00 93 3E 64 03 C3 07");
}

// One source track read by the passes of a split: each keeps only its own.
TEST_F(EventWriterTest, ChannelSelectionOfAPass) {
  // Events stand two ticks apart, from 0 to 14. The system messages F2 and F3 have different
  // lengths, and a wrong one would shift whatever follows.
  const Bytes smf = SmfBuilder(0, 96)
                        .track()
                        .note_on(0, 0, 60, 100)
                        .note_on(2, 1, 64, 100)
                        .text(2, 0x01, "A")
                        .event(2, "F2 01 02")  // song position: two data bytes, never copied
                        .event(2, "F3 05")     // song select: one
                        .sysex(2, hex_bytes("7E F7"))
                        .note_on(2, 0, 62, 100)
                        .control(2, 1, 7, 100)
                        .end_of_track()
                        .bytes();
  struct Case {
    uint8_t selection;
    const char* expected;
  };
  // Deltas bridge what a pass leaves out. Selection 0 writes ticks 0 and 12 (0C), and repeats 90
  // because a meta and a system exclusive event were read between them. Selection 1 writes ticks 2
  // and 14, again 0C apart; the meta pass writes ticks 4 and 10.
  const Case cases[] = {{0, "00 90 3C 64 0C 90 3E 64"},
                        {1, "02 91 40 64 0C B1 07 64"},
                        {CHANNEL_FILTER_META, "04 FF 01 01 41 06 F0 02 7E F7"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    reset_track_output(file, w);
    // Sets these cursors to the first event byte, 14 + 8; source() then sets up just the one this
    // case reads.
    for (uint8_t s : Bytes{0, 1, 16}) {
      p.file.writer.cursors[s].position = 22;
      p.file.writer.cursors[s].running_status = 0;
    }
    source(smf, c.selection);
    copy_stream(c.selection, c.selection);
    EXPECT_EQ(written(), normal_hex(c.expected));
  }
}

// A pass over one channel goes on past the other channels' events, but a
// time that comes out as the end mark ends the stream there, as the passes'
// loop ends it.
// Ticks are 32-bit sums: every one of them is a time an event can have, in a
// pass over one channel and in a pass that copies everything.
TEST_F(EventWriterTest, NoEventIsLostAtAnyTick) {
  // The expected delta, cut to the largest four-byte quantity as the writer cuts it. The sum of
  // two gaps can reach 0x1FFFFFFE, which still fits 32 bits but not four bytes.
  auto quantity = [](uint32_t value) { return hex(vlq_bytes(value < 0x0FFFFFFFu ? value : 0x0FFFFFFFu)); };
  for (uint32_t gap : {99999998u, 99999999u, 100000000u, 0x0FFFFFFFu}) {
    for (uint32_t rest : {1u, 0x0FFFFFFFu}) {
      const Bytes smf = SmfBuilder(0, 96)
                            .track()
                            .note_on(0, 0, 60, 100)
                            .note_on(gap, 1, 62, 100)
                            .note_on(rest, 0, 64, 100)
                            .end_of_track()
                            .bytes();
      struct Pass {
        uint8_t selection;
        std::string expected;
      };
      // Selection 0 skips the middle note, so its second delta is gap + rest and 90 keeps running.
      // Copying everything writes both gaps apart and needs a new status each time the channel
      // changes.
      const Pass passes[] = {
          {0, "00 90 3C 64 " + quantity(gap + rest) + " 40 64"},
          {1, quantity(gap) + " 91 3E 64"},
          {CHANNEL_FILTER_ALL, "00 90 3C 64 " + quantity(gap) + " 91 3E 64 " + quantity(rest) + " 90 40 64"},
      };
      for (const Pass& pass : passes) {
        SCOPED_TRACE(std::to_string(gap) + " + " + std::to_string(rest) + ", selection " +
                     std::to_string(pass.selection));
        p.file.output.fill = p.file.output.index = 0;
        p.file.output.position = 0;
        reset_track_output(file, w);
        // CHANNEL_FILTER_ALL selects events and is not used as a stream number here; that pass
        // reads through stream 0.
        const uint8_t s = pass.selection == CHANNEL_FILTER_ALL ? 0 : pass.selection;
        source(smf, s);
        copy_stream(s, pass.selection);
        EXPECT_EQ(written(), normal_hex(pass.expected));
      }
    }
  }
}

TEST_F(EventWriterTest, AMetaEventLongerThanTheStoreIsCopiedWhole) {
  Bytes long_text(7000);
  // The alphabet repeats every 26 bytes, so a piece lost or copied twice shifts the text and
  // shows, unless its size is a multiple of 26.
  for (size_t i = 0; i < long_text.size(); ++i) long_text[i] = static_cast<uint8_t>('a' + i % 26);
  source(SmfBuilder(1, 96).track().meta(0, 0x01, long_text).note_on(3, 0, 60, 100).end_of_track().bytes());
  copy_stream(0, CHANNEL_FILTER_ALL);
  Bytes expected = hex_bytes("00 FF 01");
  for (uint8_t b : vlq_bytes(7000)) expected.push_back(b);
  expected.insert(expected.end(), long_text.begin(), long_text.end());
  // The note behind the text proves that reading went on at the right byte: 7000 = 54 * 128 + 88,
  // so the length is the two bytes B6 58.
  for (uint8_t b : hex_bytes("03 90 3C 64")) expected.push_back(b);
  EXPECT_EQ(written(), hex(expected));
}

TEST_F(EventWriterTest, AnF7EscapeIsCopiedLikeSystemExclusive) {
  source(SmfBuilder(1, 96).track().event(0, "F7 03 01 02 03").note_on(1, 0, 60, 100).end_of_track().bytes());
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 F7 03 01 02 03 01 90 3C 64");
}

// Both bytes have to go. If 3C alone were skipped, 40 would be read as a delta time of 64. The
// skipped event's 4 ticks still count, so the note is written with delta 4 + 4 = 8.
TEST_F(EventWriterTest, ADataByteBeforeAnyStatusIsSkippedWithTheByteAfterIt) {
  source(SmfBuilder(1, 96).track().event(4, "3C 40").note_on(4, 0, 60, 100).end_of_track().bytes());
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "08 90 3C 64");
}

// Reading and writing keep separate running statuses. The bare 3E 64 is still understood as a 90
// message after the meta, but the output has to spell out 90 again.
TEST_F(EventWriterTest, ADataByteAfterAMetaContinuesTheChannelStatus) {
  source(SmfBuilder(1, 96).track().note_on(0, 0, 60, 100).text(1, 0x01, "A").event(1, "3E 64").end_of_track().bytes());
  copy_stream(0, CHANNEL_FILTER_ALL);
  EXPECT_EQ(written(), "00 90 3C 64 01 FF 01 01 41 01 90 3E 64");
}

// Streams without End of Track end where their chunk or the file ends; an
// event cut by that end is not written.
TEST_F(EventWriterTest, AStreamEndsAtItsChunksEndOrTheFilesEnd) {
  struct Case {
    const char* name;
    Bytes smf;
    const char* expected;
  };
  // Each note takes 4 bytes, so a length of 8 holds two notes and leaves the third outside. In the
  // sysex row, 9 bytes hold the note and "00 F0 7F 41 41"; the 200 bytes behind it would satisfy
  // the 127 claimed, so it is the chunk's end that stops the copy. FFFFFFF0 is -16 as a signed
  // length, and nothing is read.
  const Case cases[] = {
      {"chunk shorter than its events",
       SmfBuilder(1, 96)
           .track()
           .note_on(0, 0, 60, 64)
           .note_on(10, 0, 62, 64)
           .note_on(10, 0, 64, 64)
           .chunk_length(8)
           .bytes(),
       "00 90 3C 40 0A 3E 40"},
      {"next chunk right behind, no End of Track",
       SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).track().note_on(0, 1, 61, 64).end_of_track().bytes(),
       "00 90 3C 40"},
      {"file ends inside a note",
       SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).raw("0A 90 3E").chunk_length(100).bytes(), "00 90 3C 40"},
      {"meta longer than the rest of the file",
       SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).raw("00 FF 01 7F 41 41").chunk_length(100).bytes(),
       "00 90 3C 40"},
      {"sysex longer than the chunk",
       SmfBuilder(1, 96)
           .track()
           .note_on(0, 0, 60, 64)
           .raw("00 F0 7F 41 41")
           .chunk_length(9)
           .trailing(Bytes(200, 0x41))
           .bytes(),
       "00 90 3C 40"},
      {"delta time at the very end", SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).raw("0A").bytes(), "00 90 3C 40"},
      {"empty chunk", SmfBuilder(1, 96).track().bytes(), ""},
      {"chunk beyond the file", SmfBuilder(1, 96).track().chunk_length(0x7FFFFFFF).bytes(), ""},
      {"negative chunk length", SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).chunk_length(0xFFFFFFF0).bytes(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    reset_track_output(file, w);
    source(c.smf);
    copy_stream(0, CHANNEL_FILTER_ALL);
    EXPECT_EQ(written(), c.expected);
  }
}

// A pass over one channel walks over the other channels' events without
// reading them one by one; where it stops, and the time and status it leaves,
// must be those of reading them.
TEST_F(EventWriterTest, APassOverOneChannelWalksOverTheOthersToEveryEnd) {
  SmfBuilder many(0, 96);
  many.track().note_on(0, 0, 60, 64);
  // Each adds one tick, so the last note falls on 4001 = 31 * 128 + 33, written 9F 21. It has no
  // status byte in the output, since the skipped 91 messages do not disturb the running 90.
  for (int i = 0; i < 4000; ++i) many.note_on(1, 1, 62, 64);  // 16,000 bytes: across blocks
  many.note_on(1, 0, 64, 64).end_of_track();
  struct Case {
    const char* name;
    Bytes smf;
    const char* expected;
  };
  // In the row with 8 bytes, the trailing 0A 90 40 40 would be a complete note of the wanted
  // channel, so reading past the chunk would show. In the running status row, the bare 3E 64 must
  // count as channel 1's; the wanted note then comes at tick 3. The lone 8A announces another
  // delta byte that the file does not have.
  const Case cases[] = {
      {"a long run of another channel", many.bytes(), "00 90 3C 40 9F 21 40 40"},
      {"another channel's running status after a meta",
       SmfBuilder(0, 96)
           .track()
           .note_on(0, 1, 61, 64)
           .text(1, 0x01, "A")
           .event(1, "3E 64")
           .note_on(1, 0, 60, 64)
           .end_of_track()
           .bytes(),
       "03 90 3C 40"},
      {"another channel's note cut by the chunk's end",
       SmfBuilder(0, 96)
           .track()
           .note_on(0, 0, 60, 64)
           .note_on(10, 1, 62, 64)
           .note_on(10, 0, 64, 64)
           .chunk_length(10)
           .bytes(),
       "00 90 3C 40"},
      {"the chunk ends right after another channel's note",
       SmfBuilder(0, 96)
           .track()
           .note_on(0, 0, 60, 64)
           .note_on(10, 1, 62, 64)
           .chunk_length(8)
           .trailing(Bytes{0x0A, 0x90, 0x40, 0x40})
           .bytes(),
       "00 90 3C 40"},
      {"the file ends in the delta time after another channel's note",
       SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_on(5, 1, 62, 64).raw("8A").chunk_length(100).bytes(),
       "00 90 3C 40"},
      {"system messages are passed over too",
       SmfBuilder(0, 96)
           .track()
           .event(0, "F2 01 02")
           .event(2, "F3 05")
           .event(2, "F6")
           .note_on(2, 0, 60, 64)
           .end_of_track()
           .bytes(),
       "06 90 3C 40"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    p.file.output.fill = p.file.output.index = 0;
    p.file.output.position = 0;
    reset_track_output(file, w);
    source(c.smf, 0);
    copy_stream(0, 0);
    EXPECT_EQ(written(), normal_hex(c.expected));
  }
}

// Copying stops at the source's End of Track, so the note behind it is lost with it. The End of
// Track in the output comes from end_track(), at end_time and not at the source's tick 50: 384 = 3
// * 128, written 83 00.
TEST_F(EventWriterTest, EndOfTrackInTheSourceIsNeverCopied) {
  source(SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).end_of_track(50).note_on(0, 0, 62, 64).bytes());
  reset_track_output(file, w);
  p.file.writer.end_time = 384;
  begin_track(w, out);
  copy_stream(0, CHANNEL_FILTER_ALL);
  end_track(w, out);
  EXPECT_EQ(written(), "4D 54 72 6B 00 00 00 09 00 90 3C 40 83 00 FF 2F 00");
}

}  // namespace
