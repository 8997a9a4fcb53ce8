// The order of a merge's turns: the streams at the earliest time, the lowest
// first, each taking a turn while its events keep that time.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>

#include "convert/event_writer.h"

// The tracks of a song mostly play on the same ticks, so the streams at the
// earliest time are kept as a set and handed out one after another; only when
// the set is empty are all the times looked at again, in one pass without
// branches. A finished stream's time is the latest there is and it is in no
// set, so a stream that is still read at that time comes before it.
class MergeOrder {
 public:
  MergeOrder(const SourceCursor* cursors, int32_t streams) {
    streams_ = streams < 0 ? 0 : streams >= SUMMARY_SLOTS ? SUMMARY_SLOTS - 1 : streams;
    for (int32_t& time : times_) time = INT32_MAX;
    for (int32_t s = 1; s <= streams_; ++s) {
      if (cursors[s].finished) continue;
      times_[s] = cursors[s].next_event_time;
      reading_[s / 64] |= uint64_t{1} << (s % 64);
    }
  }

  // The stream whose turn it is, 0 when every stream is finished.
  [[gnu::always_inline]] int32_t next() {
    if ((ready_[0] | ready_[1]) == 0 && !find_earliest()) return 0;
    return ready_[0] != 0 ? std::countr_zero(ready_[0]) : 64 + std::countr_zero(ready_[1]);
  }

  // Stream s, whose turn it was, has moved on to its cursor's time or finished.
  [[gnu::always_inline]] void turn_done(int32_t s, const SourceCursor& cursor) {
    const uint64_t bit = uint64_t{1} << (s % 64);
    ready_[s / 64] &= ~bit;
    if (cursor.finished) {
      reading_[s / 64] &= ~bit;
      times_[s] = INT32_MAX;
      return;
    }
    const int32_t time = cursor.next_event_time;
    times_[s] = time;
    // A time that wrapped round lies before every other stream's: the stream goes on alone.
    if (time < time_) {
      time_ = time;
      ready_[0] = ready_[1] = 0;
      ready_[s / 64] = bit;
    }
  }

 private:
  // The earliest time of the streams still read and the set of those at it;
  // false when none is read.
  bool find_earliest() {
    if ((reading_[0] | reading_[1]) == 0) return false;
    int32_t earliest = INT32_MAX;
    for (int32_t s = 1; s <= streams_; ++s) earliest = times_[s] < earliest ? times_[s] : earliest;
    uint64_t at[2] = {};
    for (int32_t s = 1; s <= streams_; ++s) at[s / 64] |= uint64_t{times_[s] == earliest} << (s % 64);
    ready_[0] = at[0] & reading_[0];
    ready_[1] = at[1] & reading_[1];
    time_ = earliest;
    return true;
  }

  int32_t streams_ = 0;
  int32_t time_ = INT32_MAX;
  uint64_t ready_[2] = {};
  uint64_t reading_[2] = {};
  int32_t times_[SUMMARY_SLOTS] = {};
};
