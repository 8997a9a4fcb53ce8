/*
 * Checks the buffered byte stream that MIDI files are read through: one block of the file is held
 * in memory, and reads refill it as the position leaves it. The tests follow the stream's
 * bookkeeping (position, block start, fill, refill and reposition counts) as well as the bytes,
 * because seeks and skips must leave it in an exact state. Reads outside the file do not fail but
 * return a filler byte and still move the position. The last tests run two streams side by side,
 * opened against taken from memory and skipped against read, and require them to agree.
 */
#include "smf/input_stream.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <random>

#include "support/smf_fixture.h"

namespace {

// A file whose byte at position n is (n + 100) mod 251, so every read can be
// checked and the first byte differs from the filler of program start.
uint8_t counted(int32_t position) { return static_cast<uint8_t>((position + 100) % 251); }

// The period of 251 divides no block size used here, so the same slot of neighbouring blocks holds
// different bytes: position 0 gives 100, position 16 gives 116 and position 10000 gives 60. A read
// from a stale block therefore shows up as a wrong value.
Bytes counting_file(int size) {
  Bytes bytes(static_cast<size_t>(size));
  for (int i = 0; i < size; ++i) bytes[static_cast<size_t>(i)] = counted(i);
  return bytes;
}

// The program must be declared before the reference p, since members are initialised in that
// order.
struct StreamFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  void open(const Bytes& bytes, uint16_t block_size) {
    open_smf_bytes(t, bytes);
    // Replaces the block size set on opening, and has to come before the first read so that the
    // first refill already uses it.
    p.file.input.block_size = block_size;
  }
};

using InputStreamTest = StreamFixture;

TEST_F(InputStreamTest, FourteenByteFileGivesItsFirstBytePastTheEnd) {
  Bytes header = SmfBuilder(0, 96).bytes();  // MThd, length, format, tracks, division: 14 bytes
  ASSERT_EQ(header.size(), 14u);
  // Opened without the fixture's open(), so that the block size checked next is the one the
  // opening itself picked for a small file.
  open_smf_bytes(t, header);
  ASSERT_EQ(p.file.input.block_size, INPUT_BLOCK_SMALL);
  for (int i = 0; i < 14; ++i)
    EXPECT_EQ(stream_read_byte(p.file.input), header[static_cast<size_t>(i)]) << "byte " << i;
  EXPECT_EQ(p.file.input.refills, 1u) << "one refill of 16 requested bytes delivers all 14";
  EXPECT_EQ(p.file.input.fill, 14);
  // Already true at position 14, the file's size, before a read has gone beyond the end.
  EXPECT_TRUE(stream_past_end(p.file.input));

  EXPECT_EQ(stream_read_byte(p.file.input), 'M') << "slot 0 of the last refill";
  EXPECT_EQ(stream_position(p.file.input), 15);
  // Every further read past the end moves on by one, so loops bounded by position end.
  for (int32_t expected = 16; expected < 40; ++expected) {
    EXPECT_EQ(stream_read_byte(p.file.input), 'M');
    EXPECT_EQ(stream_position(p.file.input), expected);
  }
}

TEST_F(InputStreamTest, FillerIsSlotZeroOfTheLastRefillThatLoadedBytes) {
  open(counting_file(30), INPUT_BLOCK_SMALL);
  // Bytes 0 to 15 fill the first block and 16 to 29 the second, so slot 0 ends up holding 116, the
  // value of byte 16, and no longer the file's first byte, 100.
  for (int i = 0; i < 30; ++i) ASSERT_EQ(stream_read_byte(p.file.input), counted(i));
  EXPECT_EQ(p.file.input.refills, 2u) << "16 bytes, then the 14 left";
  EXPECT_EQ(stream_read_byte(p.file.input), counted(16));
  EXPECT_EQ(stream_position(p.file.input), 31);
}

TEST_F(InputStreamTest, FillerIsZeroWhenNothingWasEverLoaded) {
  open(Bytes{}, INPUT_BLOCK_SMALL);
  EXPECT_EQ(stream_read_byte(p.file.input), 0);
  EXPECT_EQ(stream_read_byte(p.file.input), 0);
  EXPECT_EQ(stream_position(p.file.input), 2);
}

TEST_F(InputStreamTest, FillerCarriesOverToTheNextFile) {
  open(counting_file(5), INPUT_BLOCK_SMALL);
  // This read loads the block and so sets the filler to 100; the empty file opened next loads
  // nothing that could replace it.
  stream_read_byte(p.file.input);
  check_io(stream_close(p.file.input, p.files));
  t.dir.write_file("E.MID", Bytes{});
  check_io(stream_open(p.file.input, p.files, "E.MID"));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(0)) << "the buffer is the program's, not the file's";
}

// What a seek should cost, split in two: moving the file's own position during the seek, and
// loading a block at the read after it.
struct SeekCase {
  const char* what;
  int32_t prepare;  // where the block is loaded before the seek
  int32_t target;
  bool repositions;
  bool refills_on_next_read;
};

TEST_F(InputStreamTest, SeeksInsideTheLoadedBlockCostNoFileAccess) {
  // After a block is loaded from 0, the file itself stands at 10000. A seek there needs no move,
  // only a refill at the next read, while 10001 needs both. Going back by one from a block that
  // starts at 12000 also needs both, as only one block is held.
  const SeekCase cases[] = {
      {"inside the block", 0, 100, false, false},
      {"just after the block", 0, 10000, false, true},
      {"one beyond the block", 0, 10001, true, true},
      {"at the block start", 12000, 12000, false, false},
      {"backwards below the block start", 12000, 11999, true, true},
      {"at the last byte of the file", 20000, 24999, false, false},
  };
  for (const SeekCase& c : cases) {
    SCOPED_TRACE(c.what);
    open(counting_file(25000), INPUT_BLOCK_LARGE);
    // With the block dropped, the seek goes to the file, and the following read loads a block that
    // starts exactly at the prepared position.
    stream_invalidate(p.file.input);
    stream_seek(p.file.input, c.prepare);
    ASSERT_EQ(stream_read_byte(p.file.input), counted(c.prepare));
    // Counted after the preparation, so that the differences below belong to the tested seek and
    // read alone.
    uint32_t repositions = p.file.input.repositions;
    uint32_t refills = p.file.input.refills;

    stream_seek(p.file.input, c.target);
    EXPECT_EQ(p.file.input.repositions - repositions, c.repositions ? 1u : 0u);
    EXPECT_EQ(stream_position(p.file.input), c.target);
    EXPECT_EQ(stream_read_byte(p.file.input), counted(c.target));
    EXPECT_EQ(p.file.input.refills - refills, c.refills_on_next_read ? 1u : 0u);
    // The block start moves only with a refill: a seek to 100 leaves it at 0, a seek to 11999
    // moves it from 12000 to 11999.
    EXPECT_EQ(p.file.input.buffer_start, c.refills_on_next_read ? c.target : c.prepare);
    EXPECT_EQ(stream_position(p.file.input), c.target + 1);
  }
}

TEST_F(InputStreamTest, InvalidateMakesEverySeekGoToTheFile) {
  open(counting_file(100), INPUT_BLOCK_LARGE);
  stream_read_byte(p.file.input);
  stream_invalidate(p.file.input);
  uint32_t repositions = p.file.input.repositions;
  // The stream already stands at 1, so with a valid block this seek would cost nothing.
  stream_seek(p.file.input, 1);
  EXPECT_EQ(p.file.input.repositions - repositions, 1u) << "even a seek to 1, inside the old block";
  EXPECT_EQ(stream_read_byte(p.file.input), counted(1));
}

TEST_F(InputStreamTest, ReadAfterInvalidateWithoutSeekRefillsFromTheFilesPosition) {
  open(counting_file(100), INPUT_BLOCK_SMALL);
  // Five reads load 16 bytes. Invalidating gives up the unread bytes 5 to 15, so whoever needs to
  // go on from the old place must seek after it.
  for (int i = 0; i < 5; ++i) stream_read_byte(p.file.input);
  stream_invalidate(p.file.input);
  EXPECT_EQ(stream_read_byte(p.file.input), counted(16)) << "the file was read up to the end of the block";
  EXPECT_EQ(stream_position(p.file.input), 17);
}

TEST_F(InputStreamTest, SeekBackToTheEndAfterReadingPastItReadsTheFillerAgain) {
  open(counting_file(20), INPUT_BLOCK_SMALL);
  stream_seek(p.file.input, 20);
  EXPECT_EQ(stream_read_byte(p.file.input), 0) << "nothing loaded yet for this file: the filler of program start";
  // Loads a block of just two bytes, 18 and 19, which makes byte 18 (value 118) the filler for the
  // read at 20.
  stream_seek(p.file.input, 18);
  EXPECT_EQ(stream_read_byte(p.file.input), counted(18));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(19));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(18)) << "slot 0 of the block loaded at 18";
  EXPECT_EQ(stream_position(p.file.input), 21);
  stream_seek(p.file.input, 20);
  stream_read_byte(p.file.input);
  EXPECT_EQ(stream_position(p.file.input), 21);
}

TEST_F(InputStreamTest, PositionsOutsideTheFileReadAsItsEnd) {
  open(counting_file(10), INPUT_BLOCK_LARGE);
  stream_read_byte(p.file.input);
  // From -3, three reads return the filler and bring the position to 0, where the file's real
  // bytes begin. The filler equals byte 0 here, so it is the read of byte 1 that shows the block
  // is being walked again.
  stream_seek(p.file.input, -3);
  EXPECT_TRUE(stream_past_end(p.file.input));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(0));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(0));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(0));
  EXPECT_EQ(stream_position(p.file.input), 0);
  EXPECT_FALSE(stream_past_end(p.file.input));
  EXPECT_EQ(stream_read_byte(p.file.input), counted(0)) << "the file's first byte itself";
  EXPECT_EQ(stream_read_byte(p.file.input), counted(1));

  stream_seek(p.file.input, INT32_MAX);
  stream_read_byte(p.file.input);
  EXPECT_EQ(stream_position(p.file.input), INT32_MIN) << "positions wrap as 32-bit values";
  EXPECT_TRUE(stream_past_end(p.file.input));
}

TEST_F(InputStreamTest, PastEndIsTheLastByteBehindThePosition) {
  open(counting_file(3), INPUT_BLOCK_SMALL);
  EXPECT_FALSE(stream_past_end(p.file.input));
  stream_read_byte(p.file.input);
  stream_read_byte(p.file.input);
  EXPECT_FALSE(stream_past_end(p.file.input));
  stream_read_byte(p.file.input);
  EXPECT_TRUE(stream_past_end(p.file.input));
}

TEST_F(InputStreamTest, MissingFileEndsTheProgramThroughTheFatalPath) {
  // An ordinary exit gives 0 in these tests, so a code above 0 shows that check_io ended the
  // program with an error.
  int code = run_until_end(p, [&] { check_io(stream_open(p.file.input, p.files, "NONE.MID")); });
  EXPECT_GT(code, 0);
}

TEST_F(InputStreamTest, LoadingReportsAFailureAndLeavesTheEndToTheCaller) {
  // The same missing file without check_io: the failure only comes back as a value, and the
  // program goes on.
  IoFailure failure = stream_open(p.file.input, p.files, "NONE.MID");
  EXPECT_EQ(failure.error_number, ENOENT);
  EXPECT_STREQ(failure.what, "opening the MIDI file");
  EXPECT_FALSE(p.shell.ending);
}

// Bytes taken straight from memory read, seek and skip exactly as the same bytes opened as a file.
// A file opened reads as its bytes taken, small or large.
TEST_F(InputStreamTest, TakenBytesReadAsTheSameFileOpened) {
  for (int size : {100, 1 << 20}) {
    SCOPED_TRACE(size);
    Bytes bytes = counting_file(size);
    t.dir.write_file("C.MID", bytes);
    InputStream opened;
    ASSERT_FALSE(failed(stream_open(opened, p.files, "C.MID")));
    InputStream taken;
    stream_take_bytes(taken, bytes.data(), bytes.size());
    EXPECT_EQ(taken.file, NO_FILE);
    EXPECT_EQ(taken.block_size, opened.block_size);
    // Compares the bookkeeping only; the bytes are compared where they are read.
    auto same = [&](const char* step) {
      SCOPED_TRACE(step);
      EXPECT_EQ(stream_position(taken), stream_position(opened));
      EXPECT_EQ(taken.index, opened.index);
      EXPECT_EQ(taken.fill, opened.fill);
      EXPECT_EQ(taken.refills, opened.refills);
      EXPECT_EQ(taken.repositions, opened.repositions);
      EXPECT_EQ(stream_past_end(taken), stream_past_end(opened));
    };
    for (int i = 0; i < 20; ++i) EXPECT_EQ(stream_read_byte(taken), stream_read_byte(opened));
    same("reads across a block boundary");
    stream_seek(taken, size - 10);
    stream_seek(opened, size - 10);
    // From ten bytes before the end, 15 bytes lead to five past it: 90 to 105 in the file of 100.
    stream_skip(taken, 15);
    stream_skip(opened, 15);
    same("a skip past the end");
    EXPECT_EQ(stream_read_byte(taken), stream_read_byte(opened)) << "the filler byte";
    EXPECT_FALSE(failed(stream_close(taken, p.files))) << "no file to close";
    EXPECT_TRUE(stream_past_end(taken));
    ASSERT_FALSE(failed(stream_close(opened, p.files)));
  }
}

// Skipping n bytes leaves the stream exactly as n reads would, in every field.
struct StreamState {
  // The count of repositions is not among these fields, so a skip may differ from reads in how
  // often it moves the file.
  int32_t buffer_start, position, read_position;
  uint16_t index, fill;
  bool block_held;
  uint8_t filler;
  uint32_t refills;
  bool operator==(const StreamState&) const = default;
};

// The values must keep the order of the struct's fields: several share a type, so a swap would
// compile and print under the wrong labels.
StreamState state_of(const InputStream& s) {
  return {s.buffer_start, s.position, s.read_position, s.index, s.fill, s.block_held, s.filler, s.refills};
}

// Lets a failed comparison print both states. The filler is turned into an int because a uint8_t
// would print as a character.
std::ostream& operator<<(std::ostream& out, const StreamState& s) {
  return out << "start " << s.buffer_start << " position " << s.position << " read " << s.read_position << " index "
             << s.index << " fill " << s.fill << " held " << s.block_held << " filler " << int(s.filler) << " refills "
             << s.refills;
}

TEST(InputStreamSkip, SkipEqualsReadingEveryByte) {
  TestProgram by_skip;
  TestProgram by_reads;
  Bytes file = counting_file(40000);
  open_smf_bytes(by_skip, file);
  open_smf_bytes(by_reads, file);
  // The fixed seed repeats the same 400 steps on every run, so a failing step number can be
  // reproduced.
  std::mt19937 random(7);  // 32-bit results
  const uint16_t block_sizes[] = {16, 10000, 7, 1, 0};
  const int32_t seeks[] = {0, 14, 39990, 40000, 40005, -20, 25000, INT32_MAX - 3};
  for (int step = 0; step < 400; ++step) {
    // The size changes while a block may still be loaded, and in both streams at once. Sizes 1 and
    // 0 are the extremes.
    if (step % 25 == 0) {
      uint16_t block = block_sizes[random() % 5];
      by_skip.p().file.input.block_size = block;
      by_reads.p().file.input.block_size = block;
    }
    if (random() % 3 == 0) {
      int32_t target = seeks[random() % 8];
      stream_seek(by_skip.p().file.input, target);
      stream_seek(by_reads.p().file.input, target);
    }
    // About a quarter of the skips range up to 29999 bytes, enough to cross several blocks of
    // 10000; the rest stay below 40, often within a block or just over its edge.
    uint32_t count = static_cast<uint32_t>(random() % 4 == 0 ? random() % 30000 : random() % 40);
    stream_skip(by_skip.p().file.input, count);
    for (uint32_t i = 0; i < count; ++i) stream_read_byte(by_reads.p().file.input);
    ASSERT_EQ(state_of(by_skip.p().file.input), state_of(by_reads.p().file.input))
        << "step " << step << " count " << count;
    // Also checks the byte after the skip, which may need a refill, and moves both streams on by
    // one so that the next step starts level.
    ASSERT_EQ(stream_read_byte(by_skip.p().file.input), stream_read_byte(by_reads.p().file.input)) << "step " << step;
  }
}

TEST(InputStreamSkip, HugeSkipPastTheEndTakesNoTime) {
  TestProgram t;
  open_smf_bytes(t, counting_file(100));
  // 268435455 is the largest length four bytes of a variable-length quantity can give, so a short
  // file can ask for it. No clock is checked: a skip that went byte by byte would show only as a
  // slow test.
  stream_skip(t.p().file.input, 0x0FFFFFFF);
  EXPECT_EQ(stream_position(t.p().file.input), 0x0FFFFFFF);
  EXPECT_TRUE(stream_past_end(t.p().file.input));
}

}  // namespace
