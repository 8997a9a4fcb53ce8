// Writes a stream of bytes in large pieces on a thread of its own, so that the
// kernel's part of the writing goes on while the next piece fills. Two pieces
// at most are held, one filling and one being written; the bytes go out in
// their order. A failed piece shows as the error of a later write or flush,
// and the bytes gathered after it are dropped with it, as a failed write
// drops its own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

class PieceWriter {
 public:
  // write_piece sends one piece on and returns 0 or an error number; it runs
  // on the writer's thread, never at the same time as another piece.
  using Sink = std::function<int(std::string_view piece)>;
  static constexpr size_t PIECE_BYTES = 1 << 18;

  explicit PieceWriter(Sink write_piece);
  // Bytes not yet flushed are not written.
  ~PieceWriter();
  PieceWriter(const PieceWriter&) = delete;
  PieceWriter& operator=(const PieceWriter&) = delete;

  // Takes the bytes; returns 0 or the error of a piece written before.
  int write(std::string_view bytes);
  // The same for a whole piece in room of the caller's, PIECE_BYTES long:
  // the room is taken as it is, and the caller gets room of the same size
  // back to fill, so that a piece made elsewhere needs no copy.
  int write_piece(std::unique_ptr<char[]>& piece, size_t length);
  // Sends on what is gathered and waits until every byte is written; returns 0 or the error.
  int flush();
  // Forgets the bytes gathered and an error not yet returned.
  void discard();

 private:
  int hand_on();
  // Waits for the thread, gives it room with length bytes and takes back the room it wrote from.
  int send(std::unique_ptr<char[]>& room, size_t length);
  int wait_until_idle();
  void run();

  Sink write_piece_;
  std::unique_ptr<char[]> filling_;
  std::unique_ptr<char[]> writing_;
  size_t used_ = 0;
  size_t writing_length_ = 0;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool busy_ = false;  // a piece is being written
  bool ending_ = false;
  int error_ = 0;  // of the last piece written, until returned
  std::thread thread_;
};
