// The merge's order of turns against the plain rule it keeps: the earliest
// time first, at equal times the lowest stream, whichever way it takes.
#include "convert/merge_order.h"

#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>
#include <vector>

#include "base/wrapping.h"

namespace {

// A stream as the merge sees it: the times of its coming turns, one turn a
// time, as delta times add up (and wrap) in a file.
struct StreamTimes {
  std::vector<int32_t> times;
  size_t next = 0;
  bool finished() const { return next >= times.size(); }
};

struct Turn {
  uint32_t stream;
  int32_t time;
  bool operator==(const Turn&) const = default;
};

std::string text_of(const std::vector<Turn>& turns, size_t at) {
  std::string text;
  for (size_t k = at; k < turns.size() && k < at + 4; ++k)
    text += "(" + std::to_string(turns[k].stream) + " at " + std::to_string(turns[k].time) + ") ";
  return text;
}

// The rule, looked up afresh at every turn.
std::vector<Turn> turns_by_rule(std::vector<StreamTimes> streams) {
  std::vector<Turn> turns;
  for (;;) {
    uint32_t best = 0;
    for (uint32_t s = 1; s < streams.size(); ++s) {
      if (streams[s].finished()) continue;
      if (best == 0 || streams[s].times[streams[s].next] < streams[best].times[streams[best].next]) best = s;
    }
    if (best == 0) return turns;
    turns.push_back({best, streams[best].times[streams[best].next]});
    ++streams[best].next;
  }
}

// The order, driven as the merge drives it.
std::vector<Turn> turns_by_order(std::vector<StreamTimes> streams) {
  SourceCursor cursors[SUMMARY_SLOTS];
  for (uint32_t s = 1; s < streams.size(); ++s) {
    cursors[s].finished = streams[s].finished();
    if (!cursors[s].finished) cursors[s].next_event_time = streams[s].times[0];
  }
  MergeOrder order(cursors, static_cast<int32_t>(streams.size()) - 1);
  std::vector<Turn> turns;
  order.run([&](uint32_t s, int32_t time) {
    StreamTimes& stream = streams[s];
    turns.push_back({s, time});
    ++stream.next;
    // A fault that loops finishes every stream it meets.
    if (turns.size() > 1000000) return StreamMove{0, true};
    return StreamMove{stream.finished() ? 0 : stream.times[stream.next], stream.finished()};
  });
  return turns;
}

// Streams 1 to count whose turns come every `step` ticks on average, each
// `spread` ticks at the most away from the step's tick: no spread, and all
// streams meet on every tick.
std::vector<StreamTimes> random_streams(uint32_t count, int turns, int32_t step, int32_t spread, uint32_t seed) {
  std::mt19937 random(seed);
  std::vector<StreamTimes> streams(count + 1);
  for (uint32_t s = 1; s <= count; ++s) {
    int32_t last = INT32_MIN;
    for (int k = 0; k < turns; ++k) {
      int32_t time = k * step + (spread == 0 ? 0 : static_cast<int32_t>(random() % static_cast<uint32_t>(spread)));
      if (time <= last) time = last + 1;  // a stream's turns have times of their own
      streams[s].times.push_back(time);
      last = time;
    }
  }
  return streams;
}

// Passages where the streams meet on every tick and passages where they
// seldom do, one after the other: the order changes its way both ways.
std::vector<StreamTimes> changing_streams(uint32_t count, uint32_t seed) {
  std::vector<StreamTimes> streams = random_streams(count, 400, 60, 0, seed);
  std::mt19937 random(seed);
  for (uint32_t s = 1; s <= count; ++s)
    for (size_t k = 0; k < streams[s].times.size(); ++k)
      if (k / 50 % 2 == 1) streams[s].times[k] += static_cast<int32_t>(s * 3 + random() % 3);
  return streams;
}

TEST(MergeOrderTest, TurnsComeByTimeThenByStreamWhateverWayTheOrderTakes) {
  struct Case {
    const char* name;
    std::vector<StreamTimes> streams;
  };
  std::vector<Case> cases = {
      {"17 streams meeting on every tick", random_streams(17, 200, 10, 0, 1)},
      {"17 streams seldom meeting", random_streams(17, 300, 50, 49, 2)},
      {"99 streams meeting on every tick", random_streams(99, 60, 10, 0, 3)},
      {"99 streams seldom meeting", random_streams(99, 60, 500, 499, 4)},
      {"99 streams meeting in twos and threes", random_streams(99, 100, 40, 30, 5)},
      {"17 streams changing between the ways", changing_streams(17, 6)},
      {"99 streams changing between the ways", changing_streams(99, 7)},
      {"one stream", random_streams(1, 50, 7, 3, 8)},
      {"no stream", {}},
  };
  // Streams that have nothing to read, end early or late, and meet on the latest tick there is.
  std::vector<StreamTimes> ends = random_streams(70, 40, 100, 50, 9);
  ends[3].times.clear();
  ends[66].times.clear();
  ends[5].times.resize(2);
  ends[65].times.resize(1);
  for (uint32_t s : {7u, 64u, 69u}) ends[s].times.push_back(INT32_MAX);
  cases.push_back({"streams that end at their own times", ends});
  // A delta time that carries a stream past the largest tick wraps its time
  // round to before every other stream's: it goes on alone until it is back
  // among them, as the tree of times ordered it.
  std::vector<StreamTimes> wrapping = random_streams(20, 30, 10, 0, 10);
  for (uint32_t s : {4u, 12u}) {
    std::vector<int32_t>& times = wrapping[s].times;
    times.insert(times.begin() + 10, {INT32_MAX - 5, wrapping_add(INT32_MAX - 5, 40), wrapping_add(INT32_MAX, 100)});
  }
  cases.push_back({"times that wrap round", wrapping});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<Turn> expected = turns_by_rule(c.streams);
    const std::vector<Turn> turns = turns_by_order(c.streams);
    ASSERT_EQ(turns.size(), expected.size());
    for (size_t k = 0; k < turns.size(); ++k)
      ASSERT_EQ(turns[k], expected[k]) << "turn " << k << ": " << text_of(turns, k) << "where the rule gives "
                                       << text_of(expected, k);
  }
}

}  // namespace
