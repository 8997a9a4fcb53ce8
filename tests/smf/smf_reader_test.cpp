#include "smf/smf_reader.h"

#include <gtest/gtest.h>

#include <vector>

#include "describe/channel_text.h"
#include "support/smf_fixture.h"

namespace {

struct HeaderCase {
  const char* hex;
  int32_t data_length;  // bytes of the file
  bool passes;
};

TEST(SmfHeaderCheck, MThdWithLengthSixOrALongerChunkWithinTheFilePasses) {
  const HeaderCase cases[] = {
      {"4D546864 00000006 0000 0001 0060", 14, true},
      {"4D546864 00000006 FFFF 8000 0000", 14, true},  // any format, track count and division
      {"4D546864 00000006 0000 0001 0060", 10, true},  // a file cut inside the fields
      {"4D546864 00000007 0000 0001 0060", 15, true},  // a longer header
      {"4D546864 00000106 0000 0001 0060", 270, true},
      {"4D546864 00000007 0000 0001 0060", 14, false},  // a longer header past the end of the file
      {"4D546864 00000106 0000 0001 0060", 269, false},
      {"4D546864 FFFFFFFF 0000 0001 0060", INT32_MAX, false},
      {"4D546864 00000005 0000 0001 0060", 14, false},  // too short for the fields
      {"4D546864 00000000 0000 0001 0060", 14, false},
      {"4D546844 00000006 0000 0001 0060", 14, false},  // "MThD"
      {"4D54726B 00000006 0000 0001 0060", 14, false},  // "MTrk"
      {"00546864 00000006 0000 0001 0060", 14, false},
  };
  for (const HeaderCase& c : cases) {
    Bytes bytes = hex_bytes(c.hex);
    EXPECT_EQ(check_smf_header(bytes.data(), c.data_length), c.passes) << c.hex << " in " << c.data_length;
  }
}

struct HeaderFieldsCase {
  const char* hex;
  uint8_t format;
  int16_t tracks;
  uint16_t division;
  bool fits;
};

TEST(SmfHeaderRead, FieldsAndHeadersThatDoNotFit) {
  const HeaderFieldsCase cases[] = {
      {"4D546864 00000006 0001 0011 0180", 1, 17, 384, true},
      {"4D546864 00000006 0000 0001 E728", 0, 1, 0xE728, true},  // a set top bit means nothing
      {"4D546864 00000006 00FF 7FFF 0060", 255, 32767, 96, true},
      {"4D546864 00000006 7401 0006 00F0", FORMAT_UNFIT, 6, 240, false},  // format word 29697
      {"4D546864 00000006 0100 0001 0060", FORMAT_UNFIT, 1, 96, false},   // low byte 0 is no format 0
      {"4D546864 00000006 0001 8000 0060", FORMAT_UNFIT, 32767, 96, false},
  };
  for (const HeaderFieldsCase& c : cases) {
    SCOPED_TRACE(c.hex);
    TestProgram t;
    open_smf_bytes(t, hex_bytes(c.hex));
    ASSERT_TRUE(read_smf_header(t.p().file.input, t.p().file.header));
    EXPECT_EQ(t.p().file.header.format, c.format);
    EXPECT_EQ(t.p().file.header.track_count, c.tracks);
    EXPECT_EQ(t.p().file.header.division, c.division);
    EXPECT_EQ(t.p().file.header.format_fits, c.fits);
    EXPECT_EQ(stream_position(t.p().file.input), 14);
  }
}

TEST(SmfHeaderRead, FailedCheckLeavesTheHeaderValues) {
  TestProgram t;
  t.p().file.header.division = 480;
  open_smf_bytes(t, hex_bytes("4D546864 00000007 0001 0011 0180"));
  EXPECT_FALSE(read_smf_header(t.p().file.input, t.p().file.header));
  EXPECT_EQ(t.p().file.header.division, 480);
}

struct VlqCase {
  const char* hex;
  int32_t value;
  int32_t consumed;
};

TEST(SmfVlq, ValuesAndBytesConsumed) {
  const VlqCase cases[] = {
      {"00", 0, 1},
      {"7F", 127, 1},
      {"81 00", 128, 2},
      {"C0 00", 8192, 2},
      {"FF 7F", 16383, 2},
      {"81 80 00", 16384, 3},
      {"FF FF FF 7F", 268435455, 4},
      {"81 80 80 80 00", 0, 5},  // five bytes: the leading group is lost
      {"8F FF FF FF 7F", 268435455, 5},
      {"80 80 80 80 80 05", 0, 5},  // the fifth byte ends it whatever its top bit
      {"C0 80 80 80 81", 1, 5},
  };
  for (const VlqCase& c : cases) {
    SCOPED_TRACE(c.hex);
    TestProgram t;
    open_event_bytes(t, std::string(c.hex) + " 5A");
    EXPECT_EQ(read_vlq(t.p().file.input), c.value);
    EXPECT_EQ(stream_position(t.p().file.input), c.consumed);
  }
}

TEST(SmfVlq, FiveBytesLeaveTheSixthAsTheNextByte) {
  TestProgram t;
  open_event_bytes(t, "80 80 80 80 80 05");
  EXPECT_EQ(read_vlq(t.p().file.input), 0);
  EXPECT_EQ(stream_read_byte(t.p().file.input), 0x05);
}

struct ChunkCase {
  const char* hex;
  int32_t length;
};

TEST(SmfChunkHeader, TypeIsDroppedAndLengthIsSigned) {
  const ChunkCase cases[] = {
      {"4D54726B 00000004", 4},         {"4D585B6B 00001234", 0x1234},  // not "MTrk": read all the same
      {"00000000 7FFFFFFF", INT32_MAX}, {"4D54726B 80000000", INT32_MIN}, {"4D54726B FFFFFFFE", -2},
  };
  for (const ChunkCase& c : cases) {
    TestProgram t;
    open_event_bytes(t, c.hex);
    EXPECT_EQ(read_chunk_header(t.p().file.input), c.length) << c.hex;
    EXPECT_EQ(stream_position(t.p().file.input), 8);
  }
}

// A track walker over event bytes: delta, status rule, the event's reader.
struct TrackFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  void open(const std::string& hex) {
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    open_event_bytes(t, hex);
    begin_track_events(p.file.event);
  }
  EventKind next() {
    read_vlq(p.file.input);
    return read_event_start(p.file.input, p.file.event);
  }
  Text describe_next() {
    EXPECT_EQ(next(), EventKind::Channel);
    return describe_channel_message(p.file, p.file.event.first_byte);
  }
};

using SmfRunningStatus = TrackFixture;

TEST_F(SmfRunningStatus, DataByteRepeatsTheChannelStatus) {
  open("00 90 3C 40  10 3E 40");
  EXPECT_EQ(describe_next(), "Note On:  Ch 1  C4  Vel:  64");
  EXPECT_EQ(describe_next(), "Note:           D4  Vel:  64");
  EXPECT_EQ(p.file.event.status, 0x90);
  EXPECT_EQ(p.file.event.data1, 0x3E);
  EXPECT_EQ(p.file.event.data2, 0x40);
  EXPECT_EQ(stream_position(p.file.input), 7);
}

struct AfterEventCase {
  const char* what;
  const char* between;  // an event after the note on, delta included
};

TEST_F(SmfRunningStatus, ContinuesTheChannelStatusAfterMetaAndSystemExclusive) {
  const AfterEventCase cases[] = {
      {"text meta", "00 FF 01 02 41 42"},
      {"system exclusive", "00 F0 03 7E 00 F7"},
      {"escape", "00 F7 02 F3 01"},
      {"end of track with a length", "00 FF 2F 00"},
  };
  for (const AfterEventCase& c : cases) {
    SCOPED_TRACE(c.what);
    open(std::string("00 92 3C 40 ") + c.between + " 00 3E 41  00 FF 2F 00");
    EXPECT_EQ(describe_next(), "Note On:  Ch 3  C4  Vel:  64");
    EventKind kind = next();
    if (kind == EventKind::Meta) {
      read_meta_event(p.file.input, p.file.event);
    } else {
      ASSERT_EQ(kind, EventKind::Sysex);
      skip_sysex(p.file.input);
    }
    EXPECT_EQ(describe_next(), "Note:           D4  Vel:  65");
    EXPECT_EQ(p.file.event.status, 0x92);
    ASSERT_EQ(next(), EventKind::Meta);
    read_meta_event(p.file.input, p.file.event);
    EXPECT_EQ(p.file.event.meta_type, META_END_OF_TRACK) << "the events after stay in step";
  }
}

TEST_F(SmfRunningStatus, WithoutAnEarlierChannelStatusADataByteAfterAMetaIsAnotherMeta) {
  open("00 FF 01 00  00 05 03 01 02  00 FF 2F 00");
  ASSERT_EQ(next(), EventKind::Meta);
  read_meta_event(p.file.input, p.file.event);
  ASSERT_EQ(next(), EventKind::Meta) << "the data byte 05 is dropped";
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_type, 0x03);
  EXPECT_EQ(p.file.event.meta_length, 1);
  EXPECT_EQ(p.file.event.meta_data[1], 0x02);
}

TEST_F(SmfRunningStatus, ChannelStatusDoesNotCarryIntoTheNextTrack) {
  open("00 90 3C 40  00 FF 01 00  00 3C 00");
  describe_next();
  next();
  read_meta_event(p.file.input, p.file.event);
  begin_track_events(p.file.event);
  EXPECT_EQ(next(), EventKind::Orphan);
}

TEST_F(SmfRunningStatus, OtherSystemBytesKeepTheirStatus) {
  // A data byte after F8 (a status with no data) is described as F8 again.
  open("00 90 3C 40  00 F8  00 3E 40");
  describe_next();
  EXPECT_EQ(describe_next(), "TimingClock");
  EXPECT_EQ(describe_next(), "TimingClock");
  EXPECT_EQ(stream_position(p.file.input), 8);
}

using SmfEvents = TrackFixture;

TEST_F(SmfEvents, EndOfTrackReadsNoDataWhateverItsLength) {
  open("00 FF 2F 01 00 5A");
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_type, META_END_OF_TRACK);
  EXPECT_EQ(p.file.event.meta_length, 1);
  EXPECT_EQ(stream_read_byte(p.file.input), 0x00) << "the byte counted by the length is not read";
}

// The store beyond an event's length reads as 0, whatever earlier events left there.
TEST_F(SmfEvents, AShortMetaEventsMissingBytesReadAsZero) {
  open("00 FF 7F 03 01 02 03  00 FF 00 00  00 FF 58 01 09  00 FF 01 02 41 42");
  next();
  read_meta_event(p.file.input, p.file.event);
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_type, 0x00);
  EXPECT_EQ(p.file.event.meta_length, 0);
  for (int k = 1; k <= 3; ++k) EXPECT_EQ(p.file.event.meta_data[k], 0) << k;
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_data[1], 0x09);
  EXPECT_EQ(p.file.event.meta_data[2], 0);
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_data[1], 0x41);
  EXPECT_EQ(p.file.event.meta_data[2], 0x42);
  EXPECT_EQ(p.file.event.meta_data[3], 0);
}

TEST_F(SmfEvents, SystemExclusiveIsConsumedInFull) {
  open("00 F0 05 43 10 4C 00 F7  00 FF 2F 00");
  ASSERT_EQ(next(), EventKind::Sysex);
  skip_sysex(p.file.input);
  EXPECT_EQ(stream_position(p.file.input), 8);
}

TEST_F(SmfEvents, EscapeIsReadWithItsLengthAndBytes) {
  open("00 F7 03 90 3C 40  00 FF 2F 00");
  ASSERT_EQ(next(), EventKind::Sysex);
  skip_sysex(p.file.input);
  ASSERT_EQ(next(), EventKind::Meta);
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_type, META_END_OF_TRACK);
}

TEST_F(SmfEvents, OrphanPairTakesTwoBytesAndKeepsTheStatusAtZero) {
  open("00 3C 40  00 3E 41  00 90 3C 40");
  ASSERT_EQ(next(), EventKind::Orphan);
  read_orphan_pair(p.file.input, p.file.event, p.file.event.first_byte);
  EXPECT_EQ(p.file.event.last_note, 0x3C);
  EXPECT_EQ(p.file.event.data1, 0x40);
  EXPECT_EQ(p.file.event.status, 0);
  ASSERT_EQ(next(), EventKind::Orphan);
  read_orphan_pair(p.file.input, p.file.event, p.file.event.first_byte);
  EXPECT_EQ(p.file.event.last_note, 0x3E);
  EXPECT_EQ(describe_next(), "Note On:  Ch 1  C4  Vel:  64");
}

TEST_F(SmfEvents, MetaBeyondTheStoreIsReadAndDropped) {
  SmfBuilder file;
  Bytes data(7000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i % 200);
  file.track().meta(0, 0x01, data).end_of_track();
  open_smf_bytes(t, file.bytes());
  p.file.input.block_size = INPUT_BLOCK_LARGE;
  stream_seek(p.file.input, 14);
  read_chunk_header(p.file.input);
  begin_track_events(p.file.event);
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_length, 7000);
  EXPECT_EQ(p.file.event.meta_data[1], 0);
  EXPECT_EQ(p.file.event.meta_data[META_DATA_LIMIT], (META_DATA_LIMIT - 1) % 200);
  ASSERT_EQ(next(), EventKind::Meta) << "the stream is after the long event";
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_type, META_END_OF_TRACK);
}

TEST_F(SmfEvents, HugeLengthsInAShortFileEndAtOnce) {
  open("00 F0 FF FF FF 7F 01 02");
  next();
  skip_sysex(p.file.input);
  EXPECT_EQ(stream_position(p.file.input), 6 + 268435455);
  EXPECT_TRUE(stream_past_end(p.file.input));
  open("00 FF 01 FF FF FF 7F 41");
  next();
  read_meta_event(p.file.input, p.file.event);
  EXPECT_EQ(p.file.event.meta_length, 268435455);
  EXPECT_EQ(p.file.event.meta_data[1], 0x41);
  EXPECT_EQ(stream_position(p.file.input), 7 + 268435455);
}

TEST_F(SmfEvents, BeginTrackResetsTheEventState) {
  open("00 95 3C 40  00 FF 2F 00");
  describe_next();
  next();
  read_meta_event(p.file.input, p.file.event);
  p.file.event.note_on_mode = false;
  begin_track_events(p.file.event);
  EXPECT_EQ(p.file.event.status, 0);
  EXPECT_EQ(p.file.event.meta_type, 0);
  EXPECT_TRUE(p.file.event.note_on_mode);
  EXPECT_EQ(p.file.event.last_channel_status, 0);
}

// Bytes of a simple generator, many with the top bit set, so that long delta
// times and statuses of every kind come; and two streams over them with the
// block size given, one to read the fast way and one the plain way.
uint32_t next_random(uint32_t& random) { return random = random * 1664525u + 1013904223u; }

std::vector<uint8_t> random_bytes(uint32_t& random) {
  std::vector<uint8_t> bytes(3000);
  for (uint8_t& b : bytes) b = static_cast<uint8_t>(next_random(random) >> 24);
  return bytes;
}

void open_twins(InputStream& fast, InputStream& plain, const std::vector<uint8_t>& bytes, uint16_t block) {
  for (InputStream* s : {&fast, &plain}) {
    stream_take_bytes(*s, bytes.data(), bytes.size());
    s->block_size = block;
    stream_invalidate(*s);
    stream_seek(*s, 0);
  }
}

// The two streams stand at the same place of the same block, with the same refills behind them.
::testing::AssertionResult same_stream_state(const InputStream& fast, const InputStream& plain) {
  if (stream_position(fast) == stream_position(plain) && fast.index == plain.index && fast.fill == plain.fill &&
      fast.refills == plain.refills)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "position " << stream_position(fast) << "/" << stream_position(plain)
                                       << ", index " << fast.index << "/" << plain.index << ", fill " << fast.fill
                                       << "/" << plain.fill << ", refills " << fast.refills << "/" << plain.refills;
}

// Runs check on twin streams over the same random bytes, for a small, a
// middle and a large block, each read until past the file's end.
template <class Check>
void on_twin_streams(uint32_t seed, Check&& check) {
  uint32_t random = seed;
  const std::vector<uint8_t> bytes = random_bytes(random);
  for (uint16_t block : {INPUT_BLOCK_SMALL, uint16_t{100}, INPUT_BLOCK_LARGE}) {
    SCOPED_TRACE(block);
    InputStream fast, plain;
    open_twins(fast, plain, bytes, block);
    check(fast, plain, random, static_cast<int32_t>(bytes.size()));
    EXPECT_TRUE(stream_past_end(plain));
  }
}

}  // namespace

// The event head taken straight from the block gives what the stream's own
// reads give: the same delta, status and kind, and the stream left in the same
// state, at every place of the block and the file, past the end included.
TEST(SmfEventHead, SameAsTheDeltaAndEventStartReadByteByByte) {
  on_twin_streams(12345, [](InputStream& fast, InputStream& plain, uint32_t& random, int32_t size) {
    CurrentEvent fast_event, plain_event;
    for (int n = 0; n < 2000 && stream_position(plain) < size + 20; ++n) {
      int32_t delta = -1;
      const EventKind fast_kind = read_event_head(fast, fast_event, delta);
      const int32_t plain_delta = read_vlq(plain);
      const EventKind plain_kind = read_event_start(plain, plain_event);
      ASSERT_EQ(delta, plain_delta) << n;
      ASSERT_EQ(fast_kind, plain_kind) << n;
      ASSERT_EQ(fast_event.first_byte, plain_event.first_byte) << n;
      ASSERT_EQ(fast_event.status, plain_event.status) << n;
      ASSERT_EQ(fast_event.last_channel_status, plain_event.last_channel_status) << n;
      ASSERT_TRUE(same_stream_state(fast, plain)) << n;
      // A few more bytes, as an event's body takes them, so that heads start at every offset.
      for (uint32_t k = random % 3; k > 0; --k) ASSERT_EQ(stream_read_byte(fast), stream_read_byte(plain));
      next_random(random);
      if (random % 7 == 0) {
        begin_track_events(fast_event);
        begin_track_events(plain_event);
      }
    }
  });
}

// The data bytes of channel messages, taken straight from the block while it
// holds them, are the stream's own reads: the same bytes, and the stream left
// in the same state, under running status or not, at every place of the block
// and the file, past the end included.
TEST(SmfChannelData, SameAsTheBytesReadOneByOne) {
  on_twin_streams(777, [](InputStream& fast, InputStream& plain, uint32_t& random, int32_t size) {
    CurrentEvent fast_event, plain_event;
    for (int n = 0; n < 3000 && stream_position(plain) < size + 20; ++n) {
      next_random(random);
      // Statuses with 0, 1 and 2 data bytes; a first byte equal to the status reads the first data byte.
      const auto status = static_cast<uint8_t>(0x80 | (random >> 25));
      const uint8_t first_byte = random % 2 == 0 ? status : static_cast<uint8_t>(random >> 8 & 0x7F);
      fast_event.status = plain_event.status = status;
      read_channel_data(fast, fast_event, first_byte);
      const int count = data_byte_count(status);
      if (count > 0) plain_event.data1 = first_byte == status ? stream_read_byte(plain) : first_byte;
      if (count == 2) plain_event.data2 = stream_read_byte(plain);
      ASSERT_EQ(fast_event.data1, plain_event.data1) << n;
      ASSERT_EQ(fast_event.data2, plain_event.data2) << n;
      ASSERT_TRUE(same_stream_state(fast, plain)) << n;
      // A byte now and then, so that messages start at every offset of the block.
      if (random % 3 == 0) {
        ASSERT_EQ(stream_read_byte(fast), stream_read_byte(plain)) << n;
      }
    }
  });
}

// An event's head and a channel message's data bytes, taken together straight
// from the block while it holds them, are the stream's own byte-by-byte
// reads: the same delta, status, kind and data bytes, and the stream left in
// the same state, at every place of the block and the file, past the end
// included; other kinds leave the stream after their head.
TEST(SmfChannelEvent, SameAsTheHeadAndTheDataReadByteByByte) {
  on_twin_streams(4242, [](InputStream& fast, InputStream& plain, uint32_t& random, int32_t size) {
    CurrentEvent fast_event, plain_event;
    int channel_events = 0;
    for (int n = 0; n < 2000 && stream_position(plain) < size + 20; ++n) {
      int32_t delta = -1;
      const EventKind fast_kind = read_event_and_channel_data(fast, fast_event, delta);
      const int32_t plain_delta = read_vlq(plain);
      const EventKind plain_kind = read_event_start(plain, plain_event);
      if (plain_kind == EventKind::Channel) {
        ++channel_events;
        const uint8_t status = plain_event.status;
        const int count = data_byte_count(status);
        if (count > 0) {
          plain_event.data1 = plain_event.first_byte == status ? stream_read_byte(plain) : plain_event.first_byte;
        }
        if (count == 2) plain_event.data2 = stream_read_byte(plain);
      }
      ASSERT_EQ(delta, plain_delta) << n;
      ASSERT_EQ(fast_kind, plain_kind) << n;
      ASSERT_EQ(fast_event.first_byte, plain_event.first_byte) << n;
      ASSERT_EQ(fast_event.status, plain_event.status) << n;
      ASSERT_EQ(fast_event.last_channel_status, plain_event.last_channel_status) << n;
      ASSERT_EQ(fast_event.data1, plain_event.data1) << n;
      ASSERT_EQ(fast_event.data2, plain_event.data2) << n;
      ASSERT_TRUE(same_stream_state(fast, plain)) << n;
      ASSERT_EQ(fast.filler, plain.filler) << n;
      // A few more bytes, as an event's body takes them, so that events start at every offset.
      for (uint32_t k = random % 3; k > 0; --k) ASSERT_EQ(stream_read_byte(fast), stream_read_byte(plain));
      next_random(random);
      if (random % 7 == 0) {
        begin_track_events(fast_event);
        begin_track_events(plain_event);
      }
    }
    EXPECT_GT(channel_events, 100) << "the bytes hold channel messages of every size";
  });
}
