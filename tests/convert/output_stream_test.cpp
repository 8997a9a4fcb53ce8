#include "convert/output_stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "smf/smf_builder.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// Passes everything to the real services and notes every write and seek of a
// created file, so a test sees when and in what pieces the stream touches it.
class RecordingFiles : public ForwardingFileServices {
 public:
  explicit RecordingFiles(FileServices& real) : ForwardingFileServices(real) {}

  struct Call {
    char kind;  // 'w' write, 's' seek
    int value;  // byte count or target
  };
  std::vector<Call> calls;
  // Reports this many bytes fewer than a write was given, with no error (0: honest).
  int short_by = 0;
  int scratch_files = 0;

  int writes() const {
    int n = 0;
    for (const Call& c : calls) n += c.kind == 'w';
    return n;
  }

  int seek(FileHandle handle, int32_t position) override {
    calls.push_back({'s', position});
    return real_.seek(handle, position);
  }
  int open_scratch(FileHandle& handle) override {
    ++scratch_files;
    return real_.open_scratch(handle);
  }
  int write(FileHandle handle, const uint8_t* buffer, int count, int& stored) override {
    calls.push_back({'w', count});
    int error = real_.write(handle, buffer, count - short_by > 0 ? count - short_by : 0, stored);
    return error;
  }
};

// A program whose file services are wrapped by a test's own.
template <typename Wrapper>
struct WrappedProgram {
  TestProgram t;
  Wrapper files{t.files};
  Program p{t.keys, files, t.printer};
};

uint8_t pattern_byte(int i) { return static_cast<uint8_t>(i * 7 + 3); }

void write_pattern(Program& p, int from, int to) {
  for (int i = from; i < to; ++i) output_write_byte(p.file.output, p.files, pattern_byte(i));
}

std::string pattern_string(int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s += static_cast<char>(pattern_byte(i));
  return s;
}

// The file ends where the data ends, whatever its length.
TEST(OutputStreamTest, ClosingAddsNothingAfterTheData) {
  for (int length : {0, 1, 100, 511, 512, 600, 1023, 1024, 1536, 1600, 2100, 10000, 10001, 25600}) {
    SCOPED_TRACE("data length " + std::to_string(length));
    TestProgram t;
    output_open(t.p().file.output, t.p().files, "OUT.MID");
    write_pattern(t.p(), 0, length);
    output_close(t.p().file.output, t.p().files);
    EXPECT_EQ(t.dir.read_file("OUT.MID"), pattern_string(length));
  }
}

TEST(OutputStreamTest, AShortOutputTouchesTheFileOnlyAtClose) {
  WrappedProgram<RecordingFiles> w;
  output_open(w.p.file.output, w.p.files, "OUT.MID");
  write_pattern(w.p, 0, 600);
  // A patch of a track that began after the last flush costs no file access.
  output_seek(w.p.file.output, w.p.files, 20);
  output_write_byte(w.p.file.output, w.p.files, 0xAB);
  output_seek(w.p.file.output, w.p.files, 600);
  EXPECT_TRUE(w.files.calls.empty());
  output_close(w.p.file.output, w.p.files);
  ASSERT_EQ(w.files.calls.size(), 2u);
  EXPECT_EQ(w.files.calls[0].kind, 's');
  EXPECT_EQ(w.files.calls[1].kind, 'w');
  EXPECT_EQ(w.files.calls[1].value, 600);  // the data in one piece, and nothing after it
  std::string expected = pattern_string(600);
  expected[20] = static_cast<char>(0xAB);
  EXPECT_EQ(w.t.dir.read_file("OUT.MID"), expected);
}

// Patches of 4-byte length fields at places around the flush boundaries; the
// file must hold the patched bytes wherever the field fell.
TEST(OutputStreamTest, PatchesLandInPlaceAcrossFlushes) {
  struct Case {
    int field;   // first byte of the patched field
    int length;  // bytes written before the patch
    int direct;  // single-byte writes the patch makes straight to the file
  };
  const Case cases[] = {
      {9990, 14990, 4},                  // flushed with the first block: the patch goes to the file
      {9998, 10002, 2},                  // two bytes in the file, two in buffer slots 0 and 1
      {10000, 10004, 0}, {3, 25000, 4},  // two flushes later
      {19996, 20000, 0},                 // still in the second block
      {19996, 20001, 4}, {500, 900, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("field at " + std::to_string(c.field) + " of " + std::to_string(c.length));
    WrappedProgram<RecordingFiles> w;
    Program& p = w.p;
    output_open(p.file.output, p.files, "OUT.MID");
    write_pattern(p, 0, c.length);
    int32_t end = output_position(p.file.output);
    ASSERT_EQ(end, c.length);
    size_t before = w.files.calls.size();
    output_seek(p.file.output, p.files, c.field);
    for (uint8_t b : Bytes{0x11, 0x22, 0x33, 0x44}) output_write_byte(p.file.output, p.files, b);
    output_seek(p.file.output, p.files, end);
    int single = 0;
    for (size_t i = before; i < w.files.calls.size(); ++i)
      single += w.files.calls[i].kind == 'w' && w.files.calls[i].value == 1;
    EXPECT_EQ(single, c.direct);
    write_pattern(p, c.length, c.length + 100);  // the stream goes on behind the patch
    output_close(p.file.output, p.files);

    std::string expected = pattern_string(c.length + 100);
    expected.replace(c.field, 4, "\x11\x22\x33\x44");
    std::string file = w.t.dir.read_file("OUT.MID");
    EXPECT_EQ(file.substr(0, expected.size()), expected);
  }
}

TEST(OutputStreamTest, DataReachesTheFileInBlocksOf10000Bytes) {
  WrappedProgram<RecordingFiles> w;
  output_open(w.p.file.output, w.p.files, "OUT.MID");
  write_pattern(w.p, 0, 25000);
  ASSERT_EQ(w.files.writes(), 2);
  for (const auto& c : w.files.calls) {
    if (c.kind == 'w') {
      EXPECT_EQ(c.value, 10000);
    }
  }
  output_close(w.p.file.output, w.p.files);
  EXPECT_EQ(w.t.dir.read_file("OUT.MID").substr(0, 25000), pattern_string(25000));
}

// Positions are 32-bit: an output that would reach 2 GiB stops with EFBIG
// before its bytes pass them, still in whole blocks, and leaves no file. The
// stream starts just below the limit, as after writing almost 2 GiB.
TEST(OutputStreamTest, AnOutputThatWouldReach2GiBStopsInWholeBlocks) {
  for (bool scratch : {false, true}) {
    SCOPED_TRACE(scratch ? "scratch output" : "file output");
    WrappedProgram<RecordingFiles> w;
    OutputStream& o = w.p.file.output;
    ScratchMemory memory;
    ScratchData data;
    if (scratch) {
      output_open_scratch(o, data, memory);
      data.length = INT32_MAX - 25000;  // as if spilled already
      data.spilled = data.length;
    } else {
      output_open(o, w.p.files, "OUT.MID");
    }
    o.buffer_base = INT32_MAX - 25000;
    o.position = o.buffer_base;
    int error = 0;
    try {
      write_pattern(w.p, 0, 40000);
    } catch (const IoFailure& failure) {
      error = failure.error_number;
    }
    EXPECT_EQ(error, EFBIG);
    EXPECT_LE(w.files.writes(), 1) << "no byte-by-byte writes";
    for (const auto& c : w.files.calls) {
      if (c.kind == 'w') {
        EXPECT_EQ(c.value, 10000);
      }
    }
    if (scratch) discard_scratch(data, w.p.files);
    w.p.files.abandon_created_files();
    EXPECT_TRUE(w.t.dir.names().empty());
  }
}

uint8_t track_byte(int track, int i) { return static_cast<uint8_t>(i * 7 + 3 + track * 31); }

// Writes track t's bytes from..to through a cursor, in pieces of 1 to 7
// bytes, each stored as a whole piece of OUTPUT_PIECE_SIZE as the split
// stores them.
void write_through_cursor(OutputStream& track, Program& p, OutputCursor& cursor, int t, int from, int to) {
  for (int i = from; i < to;) {
    const int count = std::min(1 + i % 7, to - i);
    uint8_t piece[OUTPUT_PIECE_SIZE];
    std::fill(std::begin(piece), std::end(piece), uint8_t{0xEE});
    for (int k = 0; k < count; ++k) piece[k] = track_byte(t, i + k);
    if (cursor.at > cursor.room_end) output_make_room(track, p.files, cursor);
    std::memcpy(cursor.at, piece, OUTPUT_PIECE_SIZE);
    cursor.at += count;
    i += count;
  }
}

// Scratch outputs written in turns, their length fields patched at the end as
// a track's are, come out whole and in place whatever share of memory they
// had: all in memory, or spilled to scratch files once or many times, with
// patches landing in memory or in a file. Written byte by byte, or through
// cursors that write into the blocks while other outputs spill, and that
// now and then give way to bytes written one by one.
TEST(OutputStreamTest, ScratchOutputsComeOutWholeWhateverTheirMemory) {
  struct Case {
    int32_t bound;
    bool spills;
  };
  const Case cases[] = {
      {0, true},  // one block at the least
      {SCRATCH_BLOCK_SIZE, true},
      {3 * SCRATCH_BLOCK_SIZE, true},
      {SCRATCH_MEMORY_BOUND, false},
  };
  const int lengths[] = {150000, 70001, 5, 0};
  constexpr int TRACKS = 4;
  constexpr int TURN = 997;  // an odd size, so that buffer flushes and blocks meet everywhere
  for (bool cursors : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(cursors ? "through cursors" : "byte by byte") + ", memory bound " +
                   std::to_string(c.bound));
      WrappedProgram<RecordingFiles> w;
      Program& p = w.p;
      ScratchMemory memory(c.bound);
      ScratchData data[TRACKS];
      std::vector<OutputStream> tracks(TRACKS);
      OutputCursor cursor[TRACKS];
      output_open(p.file.output, p.files, "OUT.MID");
      for (uint8_t b : Bytes{'H', 'E', 'A', 'D'}) output_write_byte(p.file.output, p.files, b);
      for (int t = 0; t < TRACKS; ++t) {
        output_open_scratch(tracks[t], data[t], memory);
        if (cursors) cursor[t] = output_cursor(tracks[t], p.files);
      }
      for (int at = 0, turn = 0; at < lengths[0]; at += TURN, ++turn) {
        for (int t = 0; t < TRACKS; ++t) {
          const int end = std::min(at + TURN, lengths[t]);
          if (!cursors) {
            for (int i = at; i < end; ++i) output_write_byte(tracks[t], p.files, track_byte(t, i));
          } else if (turn % 5 == 4) {
            output_take_cursor(tracks[t], p.files, cursor[t]);
            for (int i = at; i < end; ++i) output_write_byte(tracks[t], p.files, track_byte(t, i));
            cursor[t] = output_cursor(tracks[t], p.files);
          } else if (at < end) {
            write_through_cursor(tracks[t], p, cursor[t], t, at, end);
          }
        }
      }
      if (cursors)
        for (int t = 0; t < TRACKS; ++t) output_take_cursor(tracks[t], p.files, cursor[t]);
      std::string expected = "HEAD";
      for (int t = 0; t < TRACKS; ++t) {
        std::string track;
        for (int i = 0; i < lengths[t]; ++i) track += static_cast<char>(track_byte(t, i));
        EXPECT_EQ(output_position(tracks[t]), lengths[t]);
        for (int field : {2, 100000, lengths[t] - 4}) {
          if (field < 0 || field + 4 > lengths[t]) continue;
          const int32_t end = output_position(tracks[t]);
          output_seek(tracks[t], p.files, field);
          for (uint8_t b : Bytes{0x11, 0x22, 0x33, 0x44}) output_write_byte(tracks[t], p.files, b);
          output_seek(tracks[t], p.files, end);
          track.replace(static_cast<size_t>(field), 4, "\x11\x22\x33\x44");
        }
        expected += track;
      }
      // A cursor's block is kept through a spill: each may take one beyond the bound.
      EXPECT_LE(static_cast<int32_t>(memory.owned.size()),
                std::max(c.bound / SCRATCH_BLOCK_SIZE, 1) + (cursors ? TRACKS : 0));
      for (int t = 0; t < TRACKS; ++t) {
        output_append(p.file.output, tracks[t], p.files);
        output_close(tracks[t], p.files);
      }
      EXPECT_EQ(w.files.scratch_files > 0, c.spills);
      for (uint8_t b : Bytes{'E', 'N', 'D'}) output_write_byte(p.file.output, p.files, b);
      output_close(p.file.output, p.files);
      EXPECT_EQ(w.t.dir.read_file("OUT.MID"), expected + "END");
      EXPECT_EQ(w.t.dir.names(), std::vector<std::string>{"OUT.MID"});
    }
  }
}

TEST(OutputStreamTest, AnExistingFileIsReplacedOnlyWhenTheNewOneIsComplete) {
  TestProgram t;
  t.dir.write_file("OUT.MID", std::string("old contents"));
  output_open(t.p().file.output, t.p().files, "out.mid");
  write_pattern(t.p(), 0, 30000);
  EXPECT_EQ(t.dir.read_file("OUT.MID"), "old contents");
  output_close(t.p().file.output, t.p().files);
  EXPECT_EQ(t.dir.read_file("OUT.MID").substr(0, 30000), pattern_string(30000));
  EXPECT_EQ(t.dir.names(), std::vector<std::string>{"OUT.MID"});
}

// A full disk ends the program through the fatal path; the old file survives
// and nothing half-written is left behind.
TEST(OutputStreamTest, AFullDiskEndsTheProgramAndKeepsTheOldFile) {
  for (int space : {0, 5000, 15000}) {
    SCOPED_TRACE("disk space " + std::to_string(space));
    WrappedProgram<FaultyFileServices> w;
    w.t.dir.write_file("OUT.MID", std::string("old contents"));
    w.files.disk_space = space;
    int code = run_until_end(w.p, [&] {
      output_open(w.p.file.output, w.p.files, "OUT.MID");
      write_pattern(w.p, 0, 30000);
      output_close(w.p.file.output, w.p.files);
    });
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(w.t.dir.read_file("OUT.MID"), "old contents");
    EXPECT_EQ(w.t.dir.names(), std::vector<std::string>{"OUT.MID"});
  }
}

// A disk that fills while a spilled scratch output is copied into place, or
// while its memory follows, ends the program as any full disk does: the old
// file survives and nothing half-written is left behind.
TEST(OutputStreamTest, AFullDiskWhileAScratchOutputIsCopiedKeepsTheOldFile) {
  constexpr int LENGTH = 150000;  // two blocks spilled, the rest in memory
  for (int space : {0, 1000, 2 * SCRATCH_BLOCK_SIZE + 10}) {
    SCOPED_TRACE("disk space " + std::to_string(space));
    WrappedProgram<FaultyFileServices> w;
    Program& p = w.p;
    w.t.dir.write_file("OUT.MID", std::string("old contents"));
    ScratchMemory memory(0);
    ScratchData data;
    OutputStream track;
    int code = run_until_end(p, [&] {
      output_open(p.file.output, p.files, "OUT.MID");
      output_open_scratch(track, data, memory);
      for (int i = 0; i < LENGTH; ++i) output_write_byte(track, p.files, pattern_byte(i));
      w.files.disk_space = space;
      output_append(p.file.output, track, p.files);
      output_close(p.file.output, p.files);
    });
    discard_scratch(data, p.files);
    EXPECT_EQ(code, ENOSPC);
    EXPECT_EQ(w.t.dir.read_file("OUT.MID"), "old contents");
    EXPECT_EQ(w.t.dir.names(), std::vector<std::string>{"OUT.MID"});
  }
}

TEST(OutputStreamTest, AWriteThatStoresLessThanAskedIsAFailure) {
  WrappedProgram<RecordingFiles> w;
  w.files.short_by = 1;  // the services report success but keep a byte back
  int code = run_until_end(w.p, [&] {
    output_open(w.p.file.output, w.p.files, "NEW.MID");
    write_pattern(w.p, 0, 100);
    output_close(w.p.file.output, w.p.files);
  });
  EXPECT_EQ(code, ENOSPC);
  EXPECT_TRUE(w.t.dir.names().empty());
}

TEST(OutputStreamTest, AFailedCreateIsFatal) {
  WrappedProgram<FaultyFileServices> w;
  w.files.create_error = EACCES;
  EXPECT_EQ(run_until_end(w.p, [&] { output_open(w.p.file.output, w.p.files, "OUT.MID"); }), EACCES);
}

}  // namespace
