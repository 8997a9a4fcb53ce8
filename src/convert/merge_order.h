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

// Where a stream stands after its turn.
struct StreamMove {
  int32_t time;  // of its next event
  bool finished;
};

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

  bool finished() const { return (reading_low_ | reading_high_) == 0; }
  // The streams merged, from 1.
  uint32_t streams() const { return streams_; }
  // The time of the last turn.
  int32_t time() const { return time_; }

  // Hands every turn, in order, to turn(s, time), which copies stream s's
  // events of that time and returns where the stream stands after them (a
  // StreamMove). Each way keeps what it changes at every turn in locals.
  template <typename Turn>
  [[gnu::always_inline]] void run(Turn&& turn) {
    while (!finished()) {
      if (way_ == MergeWay::Set) {
        run_sets(turn);
      } else {
        run_tree(turn);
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

  template <typename Turn>
  [[gnu::always_inline]] void run_sets(Turn& turn) {
    uint64_t low = 0, high = 0;
    int32_t time = 0;
    while (take_set(low, high, time)) {
      // The set's streams, lowest first: those below 64, then the others.
      for (uint32_t base = 0; base < 128; base += 64) {
        uint64_t ready = base == 0 ? low : high;
        while (ready != 0) {
          const uint32_t s = base + static_cast<uint32_t>(std::countr_zero(ready));
          ready &= ready - 1;
          const int32_t next = moved(s, turn(s, time));
          // A time that wrapped round lies before every other stream's: the stream goes on alone.
          if (next < time) [[unlikely]] {
            time = next;
            ready = uint64_t{1} << (s - base);
            high = 0;
          }
        }
      }
      time_ = time;
    }
  }

  template <typename Turn>
  [[gnu::always_inline]] void run_tree(Turn& turn) {
    uint32_t s = 0;
    while (next_by_tree(s)) {
      const StreamMove move = turn(s, time_);
      walk_up(s, key(s, moved(s, move), move.finished));
    }
  }

  // Stream s has moved on: its time, the latest there is once it finished.
  int32_t moved(uint32_t s, StreamMove move) {
    int32_t time = move.time;
    if (move.finished) [[unlikely]] {
      if (s < 64) {
        reading_low_ &= ~(uint64_t{1} << s);
      } else {
        reading_high_ &= ~(uint64_t{1} << (s - 64));
      }
      time = INT32_MAX;
    }
    times_[s] = time;
    return time;
  }

  // The streams still read at the earliest time, and that time: false when
  // every stream is finished or the order has taken the tree.
  [[gnu::always_inline]] bool take_set(uint64_t& low, uint64_t& high, int32_t& time) {
    if (finished()) return false;
    time = earliest_time();
    streams_at(time, low, high);
    const int32_t served = count_bits(low) + count_bits(high);
    small_sets_ = served < shared_for_set_ ? small_sets_ + 1 : 0;
    if (small_sets_ >= SMALL_SETS_BEFORE_TREE) {
      small_sets_ = 0;
      shared_turns_ = 0;
      way_ = MergeWay::Tree;
      build_tree();
      return false;
    }
    return true;
  }

  // std::popcount is a library call on the baseline target.
  static int32_t count_bits(uint64_t bits) {
    bits -= bits >> 1 & 0x5555555555555555u;
    bits = (bits & 0x3333333333333333u) + (bits >> 2 & 0x3333333333333333u);
    bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int32_t>(bits * 0x0101010101010101u >> 56);
  }

  bool next_by_tree(uint32_t& s) {
    const uint64_t best = tree_[1];
    if (best >> STREAM_BITS >= FINISHED) return false;
    const auto time = static_cast<int32_t>(static_cast<uint32_t>(best >> STREAM_BITS) ^ 0x80000000u);
    // Turns at the time of the turn before: streams that meet on a tick.
    shared_turns_ = time == time_ ? shared_turns_ + 1 : 0;
    if (shared_turns_ >= shared_for_set_) [[unlikely]] {
      way_ = MergeWay::Set;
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
  // The streams still read at time, as bits.
  [[gnu::always_inline]] void streams_at(int32_t time, uint64_t& low, uint64_t& high) const {
    low = block_at(0, time);
    high = 0;
    if (groups() > BLOCK_GROUPS) {
      low |= block_at(1, time) << 32;
      high = block_at(2, time) | block_at(3, time) << 32;
    }
    low &= reading_low_;
    high &= reading_high_;
  }

  static constexpr int STREAM_BITS = 7;
  static constexpr uint64_t STREAM_MASK = (uint64_t{1} << STREAM_BITS) - 1;
  static constexpr uint64_t FINISHED = uint64_t{1} << 32;

  uint32_t streams_ = 0;
  int32_t time_ = INT32_MAX;
  uint64_t reading_low_ = 0, reading_high_ = 0;  // streams 0 to 63, 64 to 127
  MergeWay way_ = MergeWay::Set;
  int32_t shared_for_set_ = 1;  // streams at a time from which a set pays
  int32_t small_sets_ = 0;
  int32_t shared_turns_ = 0;
  uint32_t leaves_ = 2;
  int32_t times_[TIME_SLOTS] = {};
  uint64_t tree_[2 * 128] = {};
};
