// The order of a merge's turns: the streams at the earliest time, the lowest
// first, each taking a turn while its events keep that time.
#pragma once

#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "convert/event_writer.h"

// The tracks of a song mostly play on the same ticks, so the streams at the
// earliest time are kept as a set and handed out one after another; only when
// the set is empty are all the times looked at again. A finished stream's
// time is the latest there is and it is in no set, so a stream that is still
// read at that time comes before it.
class MergeOrder {
 public:
  MergeOrder(const SourceCursor* cursors, int32_t streams) {
    streams_ = streams < 0 ? 0 : streams >= SUMMARY_SLOTS ? SUMMARY_SLOTS - 1 : static_cast<uint32_t>(streams);
    for (int32_t& time : times_) time = INT32_MAX;
    for (uint32_t s = 1; s <= streams_; ++s) {
      if (cursors[s].finished) continue;
      times_[s] = cursors[s].next_event_time;
      if (s < 64) {
        reading_low_ |= uint64_t{1} << s;
      } else {
        reading_high_ |= uint64_t{1} << (s - 64);
      }
    }
  }

  // Sets s to the stream whose turn it is; false when every stream is finished.
  [[gnu::always_inline]] bool next(uint32_t& s) {
    if (ready_low_ != 0) [[likely]] {
      s = static_cast<uint32_t>(std::countr_zero(ready_low_));
      return true;
    }
    if (ready_high_ != 0) {
      s = 64 + static_cast<uint32_t>(std::countr_zero(ready_high_));
      return true;
    }
    return find_earliest(s);
  }
  // The streams merged, from 1.
  uint32_t streams() const { return streams_; }
  // The time of the turn.
  int32_t time() const { return time_; }

  // Stream s, the last that next gave, has moved on to time or finished.
  [[gnu::always_inline]] void turn_done(uint32_t s, int32_t time, bool finished) {
    // s is the lowest of its set.
    if (ready_low_ != 0) {
      ready_low_ &= ready_low_ - 1;
    } else {
      ready_high_ &= ready_high_ - 1;
    }
    if (finished) {
      if (s < 64) {
        reading_low_ &= ~(uint64_t{1} << s);
      } else {
        reading_high_ &= ~(uint64_t{1} << (s - 64));
      }
      time = INT32_MAX;
    }
    times_[s] = time;
    // A time that wrapped round lies before every other stream's: the stream goes on alone.
    if (time < time_) {
      time_ = time;
      ready_low_ = s < 64 ? uint64_t{1} << s : 0;
      ready_high_ = s < 64 ? 0 : uint64_t{1} << (s - 64);
    }
  }

 private:
  static_assert(SUMMARY_SLOTS <= 128);

  // Four times compared at once; the streams a group of them, eight groups a
  // block, whose bits gather in the lanes and come together once.
  typedef int32_t TimeLanes __attribute__((vector_size(16)));
  static constexpr uint32_t LANES = 4;
  static constexpr uint32_t BLOCK_GROUPS = 8;
  static constexpr uint32_t BLOCK_SLOTS = LANES * BLOCK_GROUPS;
  static constexpr uint32_t TIME_SLOTS = (SUMMARY_SLOTS + BLOCK_SLOTS - 1) / BLOCK_SLOTS * BLOCK_SLOTS;

  TimeLanes lanes(uint32_t group) const {
    TimeLanes t;
    std::memcpy(&t, times_ + group * LANES, sizeof t);
    return t;
  }
  // The streams of a block at the time, as bits.
  uint64_t block_at(uint32_t block, uint32_t groups, int32_t time) const {
    TimeLanes bits = {};
    const uint32_t first = block * BLOCK_GROUPS;
    const uint32_t last = groups < first + BLOCK_GROUPS ? groups : first + BLOCK_GROUPS;
    TimeLanes weights = {1, 2, 4, 8};
    for (uint32_t g = first; g < last; ++g) {
      bits |= (lanes(g) == time) & weights;
      weights <<= LANES;
    }
    return static_cast<uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
  }

  // A new set at the earliest time of the streams still read, and its lowest
  // stream; false when none is read.
  bool find_earliest(uint32_t& s) {
    if ((reading_low_ | reading_high_) == 0) return false;
    const uint32_t groups = streams_ / LANES + 1;
    TimeLanes earliest_lanes = lanes(0);
    for (uint32_t g = 1; g < groups; ++g) {
      const TimeLanes t = lanes(g);
      earliest_lanes = t < earliest_lanes ? t : earliest_lanes;
    }
    int32_t earliest = earliest_lanes[0];
    for (uint32_t k = 1; k < LANES; ++k) earliest = earliest_lanes[k] < earliest ? earliest_lanes[k] : earliest;
    uint64_t low = block_at(0, groups, earliest);
    uint64_t high = 0;
    if (groups > BLOCK_GROUPS) {
      low |= block_at(1, groups, earliest) << 32;
      high = block_at(2, groups, earliest) | block_at(3, groups, earliest) << 32;
    }
    ready_low_ = low & reading_low_;
    ready_high_ = high & reading_high_;
    time_ = earliest;
    s = ready_low_ != 0 ? static_cast<uint32_t>(std::countr_zero(ready_low_))
                        : 64 + static_cast<uint32_t>(std::countr_zero(ready_high_));
    return true;
  }

  uint32_t streams_ = 0;
  int32_t time_ = INT32_MAX;
  uint64_t ready_low_ = 0, ready_high_ = 0;  // streams 0 to 63, 64 to 127
  uint64_t reading_low_ = 0, reading_high_ = 0;
  int32_t times_[TIME_SLOTS] = {};
};
