// The order of a merge's turns: the earliest time first and, at equal times,
// the lowest stream, each stream taking a turn while its events keep that time.
#pragma once

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdint>
#include <cstring>

#include "convert/event_writer.h"

// The two ways the order finds the next stream. The tracks of a song mostly
// play on the same ticks: then the streams at the earliest time are kept as a
// set and handed out one after another, and only when the set is empty are
// all the times looked at again. Where the streams seldom meet on a tick that
// look would come at almost every turn, and a tree of their times serves
// better: each node holds the earlier of its two children, so a new time costs
// a walk up the tree.
enum class MergeWay : uint8_t { Set, Tree };

// The order changes its way after a few turns that the other would serve
// better. A finished stream's time is the latest there is and it is in no
// set, so a stream still read at that time comes before it.
class MergeOrder {
 public:
  MergeOrder(const SourceCursor* cursors, int32_t streams) {
    streams_ = streams < 0 ? 0 : streams >= SUMMARY_SLOTS ? SUMMARY_SLOTS - 1 : static_cast<uint32_t>(streams);
    int32_t depth = 1;
    while (leaves_ < streams_ + 1) {
      leaves_ *= 2;
      ++depth;
    }
    // A set pays when it serves more turns than a look at every time costs walks.
    shared_for_set_ = (LOOK_COST_PER_GROUP * static_cast<int32_t>(groups()) + WALK_COST_PER_LEVEL * depth - 1) /
                      (WALK_COST_PER_LEVEL * depth);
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

  MergeWay way() const { return way_; }
  bool finished() const { return (reading_low_ | reading_high_) == 0; }
  // The streams merged, from 1.
  uint32_t streams() const { return streams_; }
  // The time of the turn.
  int32_t time() const { return time_; }

  // Sets s to the stream whose turn it is; false when every stream is
  // finished or the order has changed its way.
  template <MergeWay WAY>
  [[gnu::always_inline]] bool next(uint32_t& s) {
    if constexpr (WAY == MergeWay::Set) {
      if (ready_low_ != 0) [[likely]] {
        s = static_cast<uint32_t>(std::countr_zero(ready_low_));
        return true;
      }
      return next_of_new_set(s);
    } else {
      return next_by_tree(s);
    }
  }

  // Stream s, the last that next gave, has moved on to time or finished.
  template <MergeWay WAY>
  [[gnu::always_inline]] void turn_done(uint32_t s, int32_t time, bool finished) {
    if (finished) [[unlikely]] {
      if (s < 64) {
        reading_low_ &= ~(uint64_t{1} << s);
      } else {
        reading_high_ &= ~(uint64_t{1} << (s - 64));
      }
      time = INT32_MAX;
    }
    times_[s] = time;
    if constexpr (WAY == MergeWay::Tree) {
      walk_up(s, key(s, time, finished));
    } else {
      // s is the lowest of its set.
      if (ready_low_ != 0) {
        ready_low_ &= ready_low_ - 1;
      } else {
        ready_high_ &= ready_high_ - 1;
      }
      // A time that wrapped round lies before every other stream's: the stream goes on alone.
      if (time < time_) [[unlikely]] {
        time_ = time;
        ready_low_ = s < 64 ? uint64_t{1} << s : 0;
        ready_high_ = s < 64 ? 0 : uint64_t{1} << (s - 64);
      }
    }
  }

 private:
  static_assert(SUMMARY_SLOTS <= 128);
  // Rough instruction counts: of a look at four times, of a step of the walk.
  static constexpr int32_t LOOK_COST_PER_GROUP = 28;
  static constexpr int32_t WALK_COST_PER_LEVEL = 9;
  // Looks in a row at sets too small to pay before the order takes the tree.
  static constexpr int32_t SMALL_SETS_BEFORE_TREE = 4;

  bool next_of_new_set(uint32_t& s) {
    if (ready_high_ != 0) {
      s = 64 + static_cast<uint32_t>(std::countr_zero(ready_high_));
      return true;
    }
    if (finished()) return false;
    set_ready(earliest_time());
    const int32_t served = std::popcount(ready_low_) + std::popcount(ready_high_);
    small_sets_ = served < shared_for_set_ ? small_sets_ + 1 : 0;
    if (small_sets_ >= SMALL_SETS_BEFORE_TREE) {
      small_sets_ = 0;
      shared_turns_ = 0;
      ready_low_ = ready_high_ = 0;
      way_ = MergeWay::Tree;
      build_tree();
      return false;
    }
    s = ready_low_ != 0 ? static_cast<uint32_t>(std::countr_zero(ready_low_))
                        : 64 + static_cast<uint32_t>(std::countr_zero(ready_high_));
    return true;
  }

  bool next_by_tree(uint32_t& s) {
    const uint64_t best = tree_[1];
    if (best >> STREAM_BITS >= FINISHED) return false;
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(best >> STREAM_BITS) ^ 0x80000000u);
    // Turns at the time of the turn before: streams that meet on a tick.
    shared_turns_ = time == time_ ? shared_turns_ + 1 : 0;
    if (shared_turns_ >= shared_for_set_) [[unlikely]] {
      way_ = MergeWay::Set;
      set_ready(time);
      return false;
    }
    time_ = time;
    s = static_cast<uint32_t>(best & STREAM_MASK);
    return true;
  }

  // The tree's key of stream s: its time, then the stream.
  static uint64_t key(uint32_t s, int32_t time, bool finished) {
    const uint64_t ordered = static_cast<uint32_t>(time) ^ 0x80000000u;  // signed order
    return (finished ? FINISHED : ordered) << STREAM_BITS | s;
  }
  void build_tree() {
    for (uint32_t s = 0; s < leaves_; ++s) {
      const bool reading = s < 64 ? (reading_low_ >> s & 1) != 0 : (reading_high_ >> (s - 64) & 1) != 0;
      tree_[leaves_ + s] = s >= 1 && s <= streams_ ? key(s, times_[s], !reading) : UINT64_MAX;
    }
    for (uint32_t node = leaves_ - 1; node >= 1; --node) tree_[node] = std::min(tree_[2 * node], tree_[2 * node + 1]);
  }
  void walk_up(uint32_t s, uint64_t best) {
    uint32_t node = leaves_ + s;
    tree_[node] = best;
    // The walk keeps the earliest so far in hand and reads only the siblings,
    // so no step waits for the one before it to be stored.
    do {
      best = std::min(best, tree_[node ^ 1]);
      node /= 2;
      tree_[node] = best;
    } while (node > 1);
  }

  // Four times compared at once; the streams a group of them, eight groups a
  // block, whose bits gather in the lanes and come together once.
  typedef int32_t TimeLanes __attribute__((vector_size(16)));
  static constexpr uint32_t LANES = 4;
  static constexpr uint32_t BLOCK_GROUPS = 8;
  static constexpr uint32_t BLOCK_SLOTS = LANES * BLOCK_GROUPS;
  static constexpr uint32_t TIME_SLOTS = (SUMMARY_SLOTS + BLOCK_SLOTS - 1) / BLOCK_SLOTS * BLOCK_SLOTS;

  uint32_t groups() const { return streams_ / LANES + 1; }
  TimeLanes lanes(uint32_t group) const {
    TimeLanes t;
    std::memcpy(&t, times_ + group * LANES, sizeof t);
    return t;
  }
  // The earliest time of all; a finished stream's is the latest.
  int32_t earliest_time() const {
    TimeLanes earliest_lanes = lanes(0);
    for (uint32_t g = 1; g < groups(); ++g) {
      const TimeLanes t = lanes(g);
      earliest_lanes = t < earliest_lanes ? t : earliest_lanes;
    }
    int32_t earliest = earliest_lanes[0];
    for (uint32_t k = 1; k < LANES; ++k) earliest = earliest_lanes[k] < earliest ? earliest_lanes[k] : earliest;
    return earliest;
  }
  // The streams of a block at the time, as bits.
  uint64_t block_at(uint32_t block, int32_t time) const {
    TimeLanes bits = {};
    TimeLanes weights = {1, 2, 4, 8};
    const uint32_t first = block * BLOCK_GROUPS;
    const uint32_t last = std::min(groups(), first + BLOCK_GROUPS);
    for (uint32_t g = first; g < last; ++g) {
      bits |= (lanes(g) == time) & weights;
      weights <<= LANES;
    }
    return static_cast<uint32_t>(bits[0] | bits[1] | bits[2] | bits[3]);
  }
  // The set of the streams still read at time, the earliest.
  void set_ready(int32_t time) {
    uint64_t low = block_at(0, time);
    uint64_t high = 0;
    if (groups() > BLOCK_GROUPS) {
      low |= block_at(1, time) << 32;
      high = block_at(2, time) | block_at(3, time) << 32;
    }
    ready_low_ = low & reading_low_;
    ready_high_ = high & reading_high_;
    time_ = time;
  }

  static constexpr int STREAM_BITS = 7;
  static constexpr uint64_t STREAM_MASK = (uint64_t{1} << STREAM_BITS) - 1;
  static constexpr uint64_t FINISHED = uint64_t{1} << 32;

  uint32_t streams_ = 0;
  int32_t time_ = INT32_MAX;
  uint64_t ready_low_ = 0, ready_high_ = 0;  // streams 0 to 63, 64 to 127
  uint64_t reading_low_ = 0, reading_high_ = 0;
  MergeWay way_ = MergeWay::Set;
  int32_t shared_for_set_ = 1;  // streams at a time from which a set pays
  int32_t small_sets_ = 0;
  int32_t shared_turns_ = 0;
  uint32_t leaves_ = 2;
  int32_t times_[TIME_SLOTS] = {};
  uint64_t tree_[2 * 128] = {};
};
