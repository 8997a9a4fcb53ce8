/*
 * Tests PieceWriter, which gathers bytes into pieces of PIECE_BYTES and gives them to a sink, on a
 * thread of its own once a stream outgrows one piece. RecordedPieces supplies the sink and notes
 * the bytes and the thread of each call. It has no lock, so a test reads it only once flush has
 * returned, an error has come back or the writer has ended.
 */
#include "platform/piece_writer.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <string>
#include <thread>
#include <vector>

namespace {

// What a writer's sink was given, piece by piece, and on which thread.
struct RecordedPieces {
  std::vector<std::string> pieces;
  std::vector<std::thread::id> threads;
  // Starts true and is only ever cleared, so one piece written with SIGINT unblocked is enough to
  // fail the test.
  bool signals_blocked = true;
  int fail_piece = -1;  // this piece fails with ENOSPC
  int fail_error = ENOSPC;

  PieceWriter::Sink sink() {
    // The sink keeps a pointer to this object, which must therefore outlive the writer: the tests
    // declare it first.
    return [this](std::string_view piece) {
      sigset_t mask;
      // With a null new mask the call changes nothing and only reads the thread's current mask.
      pthread_sigmask(SIG_SETMASK, nullptr, &mask);
      if (std::this_thread::get_id() != caller && sigismember(&mask, SIGINT) != 1) signals_blocked = false;
      threads.push_back(std::this_thread::get_id());
      pieces.emplace_back(piece);
      // The piece just stored has index size - 1; the default of -1 for fail_piece matches none.
      return static_cast<int>(pieces.size()) - 1 == fail_piece ? fail_error : 0;
    };
  }
  std::string all() const {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
  }
  // Set when the object is built, so it is the thread of the test.
  std::thread::id caller = std::this_thread::get_id();
};

std::string numbered_text(size_t bytes, char first) {
  std::string s(bytes, ' ');
  // The pattern repeats every 61 bytes, so bytes displaced by any distance that is not a multiple
  // of 61 show up.
  for (size_t i = 0; i < bytes; ++i) s[i] = static_cast<char>(first + static_cast<char>(i % 61));
  return s;
}

}  // namespace

TEST(PieceWriter, BytesGoOutInOrderInFullPiecesOnAThreadOfTheirOwn) {
  struct Case {
    const char* what;
    std::vector<size_t> writes;
  };
  const size_t piece = PieceWriter::PIECE_BYTES;
  const Case cases[] = {
      {"short lines", std::vector<size_t>(20000, 77)},
      {"writes larger than a piece", {3 * piece + 5, 1, piece, piece - 1, 2 * piece}},
      {"a piece exactly", {piece}},
      {"nothing", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RecordedPieces recorded;
    std::string expected;
    size_t pieces_at_flush = 0;
    {
      PieceWriter writer(recorded.sink());
      char first = 'A';
      for (size_t n : c.writes) {
        std::string bytes = numbered_text(n, first++);
        ASSERT_EQ(writer.write(bytes), 0);
        expected += bytes;
      }
      ASSERT_EQ(writer.flush(), 0);
      EXPECT_EQ(recorded.all(), expected) << "every byte written once flush returns";
      // Kept because "after" goes out later as a short piece of its own and must not count in the
      // size check.
      pieces_at_flush = recorded.pieces.size();
      ASSERT_EQ(writer.write("after"), 0);
      ASSERT_EQ(writer.flush(), 0);
      expected += "after";
    }
    EXPECT_EQ(recorded.all(), expected);
    // Leaves out the last piece, which may be short. Writing i + 1 on the left also avoids 0 - 1,
    // which would wrap to a huge number when nothing was written.
    for (size_t i = 0; i + 1 < pieces_at_flush; ++i) EXPECT_EQ(recorded.pieces[i].size(), piece) << i;
    // A piece is handed on when the next byte finds it full.
    const bool handed_on = expected.size() - 5 > piece;
    // The 5 subtracted above is the length of "after". For "a piece exactly" the rest equals one
    // piece and is not larger, so flush writes it on the caller's thread.
    for (std::thread::id id : recorded.threads)
      EXPECT_EQ(id != recorded.caller, handed_on) << "a short stream is written by its caller, a long one aside";
    EXPECT_TRUE(recorded.signals_blocked) << "signal handlers must run on the program's own thread";
  }
}

TEST(PieceWriter, AFailedPieceShowsAtTheNextWriteOrFlushAndTheBytesAfterItAreDropped) {
  const size_t piece = PieceWriter::PIECE_BYTES;
  for (bool found_by_flush : {false, true}) {
    SCOPED_TRACE(found_by_flush ? "flush" : "write");
    RecordedPieces recorded;
    recorded.fail_piece = 0;
    PieceWriter writer(recorded.sink());
    ASSERT_EQ(writer.write(std::string(piece, 'a')), 0);
    // The first of these ten bytes finds the piece full and hands it on; the ten stay gathered and
    // must be dropped later.
    ASSERT_EQ(writer.write(std::string(10, 'b')), 0) << "the first piece is only handed on";
    int error = found_by_flush ? writer.flush() : writer.write(std::string(2 * piece, 'c'));
    // The failure may not have come back during the write before; then this one has to give it.
    if (!found_by_flush && error == 0) error = writer.write(std::string(piece, 'd'));
    EXPECT_EQ(error, ENOSPC);
    ASSERT_EQ(recorded.pieces.size(), 1u) << "nothing gathered after the failure is written";
    EXPECT_EQ(writer.flush(), 0) << "the error is given once";
    EXPECT_EQ(recorded.pieces.size(), 1u);
    ASSERT_EQ(writer.write("next"), 0);
    ASSERT_EQ(writer.flush(), 0);
    EXPECT_EQ(recorded.pieces.back(), "next") << "a writer goes on after an error it gave";
  }
}

TEST(PieceWriter, EndsWithoutWritingWhatWasNotFlushed) {
  RecordedPieces recorded;
  {
    PieceWriter writer(recorded.sink());
    // One full piece is handed on and 3 bytes stay gathered; those 3 are lost when the writer
    // ends.
    ASSERT_EQ(writer.write(std::string(PieceWriter::PIECE_BYTES + 3, 'x')), 0);
  }
  ASSERT_EQ(recorded.pieces.size(), 1u) << "the piece handed on is written before the thread ends";
  EXPECT_EQ(recorded.pieces[0].size(), PieceWriter::PIECE_BYTES);
}

TEST(PieceWriter, AWholePieceChangesHandsAndKeepsItsPlaceInTheStream) {
  RecordedPieces recorded;
  PieceWriter writer(recorded.sink());
  auto room = std::make_unique<char[]>(PieceWriter::PIECE_BYTES);
  std::string expected;
  for (int round = 0; round < 4; ++round) {
    // Bytes gathered before the piece go first; with none, the room itself is taken.
    const std::string gathered = round % 2 == 0 ? "" : "gathered " + std::to_string(round);
    // Even rounds flush, so the piece meets an empty writer; odd rounds leave a few bytes gathered
    // ahead of it.
    ASSERT_EQ(gathered.empty() ? writer.flush() : writer.write(gathered), 0);
    // The size shrinks by one each round, from a full piece to 3 bytes less, so the given length
    // must be respected.
    const std::string piece = numbered_text(PieceWriter::PIECE_BYTES - static_cast<size_t>(round), 'a');
    piece.copy(room.get(), piece.size());
    const char* given = room.get();
    // room is passed by reference and may come back as another buffer, so the pointer has to be
    // read again after each call.
    ASSERT_EQ(writer.write_piece(room, piece.size()), 0);
    ASSERT_NE(room, nullptr);
    if (gathered.empty()) {
      EXPECT_NE(room.get(), given) << "the room was taken, not copied";
    }
    expected += gathered + piece;
  }
  ASSERT_EQ(writer.flush(), 0);
  EXPECT_EQ(recorded.all(), expected);
}
