/*
 * Gathers bytes in one buffer while a thread sends another to the sink; the two swap places at
 * each hand-over. The caller's side alone uses filling_ and used_, while writing_ is the thread's
 * as long as busy_ is set. The condition variable serves both directions, a piece to write and a
 * piece done. A flush must come before destruction, or the last bytes are lost.
 */
#include "platform/piece_writer.h"

#include <signal.h>

#include <cstring>
#include <utility>

PieceWriter::PieceWriter(Sink write_piece) : write_piece_(std::move(write_piece)) {}

PieceWriter::~PieceWriter() {
  if (!thread_.joinable()) return;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !busy_; });
    ending_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

int PieceWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    if (!filling_) filling_ = std::make_unique<char[]>(PIECE_BYTES);
    // A full buffer goes on only when more bytes come: a stream of exactly 262144 bytes is left to
    // flush, which needs no thread for it.
    if (used_ == PIECE_BYTES) {
      if (int error = hand_on(); error != 0) return error;
    }
    const size_t n = bytes.size() < PIECE_BYTES - used_ ? bytes.size() : PIECE_BYTES - used_;
    std::memcpy(filling_.get() + used_, bytes.data(), n);
    used_ += n;
    bytes.remove_prefix(n);
  }
  return 0;
}

int PieceWriter::flush() {
  if (!thread_.joinable()) {
    // Nothing was ever handed on: a short stream is written here, with no thread for it.
    const size_t length = std::exchange(used_, 0);
    return length == 0 ? 0 : write_piece_(std::string_view(filling_.get(), length));
  }
  if (used_ > 0) {
    if (int error = hand_on(); error != 0) return error;
  }
  return wait_until_idle();
}

void PieceWriter::discard() {
  wait_until_idle();
  used_ = 0;
}

int PieceWriter::wait_until_idle() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return !busy_; });
  // Reading the error clears it, so each is returned once.
  return std::exchange(error_, 0);
}

int PieceWriter::hand_on() {
  const size_t length = std::exchange(used_, 0);
  return send(filling_, length);
}

int PieceWriter::write_piece(std::unique_ptr<char[]>& piece, size_t length) {
  // Bytes gathered before it go first, with it.
  if (used_ > 0) return write(std::string_view(piece.get(), length));
  return send(piece, length);
}

int PieceWriter::send(std::unique_ptr<char[]>& room, size_t length) {
  // Once the thread is idle the buffers can be swapped without the lock; on an error the caller
  // keeps its room.
  if (int error = wait_until_idle(); error != 0) return error;
  if (!writing_) writing_ = std::make_unique<char[]>(PIECE_BYTES);
  std::swap(room, writing_);
  {
    std::lock_guard lock(mutex_);
    writing_length_ = length;
    busy_ = true;
  }
  if (!thread_.joinable()) {
    // Signals are for the program's own thread, where their handlers expect to run.
    sigset_t all, previous;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    // The thread inherits the blocked mask, and finds busy_ already set, so it needs no
    // notification.
    thread_ = std::thread([this] { run(); });
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  } else {
    changed_.notify_all();
  }
  return 0;
}

void PieceWriter::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return busy_ || ending_; });
    // A waiting piece is written before ending_ can stop the loop.
    if (!busy_) return;
    lock.unlock();
    const int error = write_piece_(std::string_view(writing_.get(), writing_length_));
    lock.lock();
    error_ = error;
    busy_ = false;
    changed_.notify_all();
  }
}
