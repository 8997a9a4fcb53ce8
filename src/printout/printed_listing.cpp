#include "printout/printed_listing.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/run_counts.h"
#include "analysis/track_scan.h"
#include "describe/listing_line.h"
#include "describe/meter.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"
#include "smf/timing.h"

namespace {

void write_line(ListingOutput& out, const Text& text) {
  out.write(text.view());
  out.line_end();
}

}  // namespace

// Every line is shorter than the least room an output lends, so each room takes at least one.
void ListingOutput::plain_lines(std::string_view lines) {
  while (!lines.empty()) {
    const LineRoom room = plain_lines_room();
    size_t taken = std::min(lines.size(), static_cast<size_t>(room.limit - room.at));
    if (taken < lines.size()) taken = lines.substr(0, taken).rfind('\n') + 1;
    std::memcpy(room.at, lines.data(), taken);
    plain_lines_written(room.at + taken);
    lines.remove_prefix(taken);
  }
}

// An SMPTE division's words take the room of the line's others, so that the
// line still fits the screen's window.
Text listing_header(const Text& file_name, const SmfHeader& header) {
  const bool smpte = is_smpte_division(header.division);
  Text t(" ");
  t.add(file_name).add(smpte ? "   Type: " : "   Standard Midi File Type: ").add_number(header.format).add("    ");
  t.add_number(header.track_count).add(smpte ? " Tracks    " : " Tracks    Resolution: ");
  t.add(division_text(header.division));
  return t;
}

void begin_listed_track(ScanRecords& r, ListingOutput& out, int32_t t) {
  TrackSummary& slot = r.summary.slots[t];
  slot.chunk_start = r.walk.next_chunk_position;
  stream_seek(r.input, slot.chunk_start);
  begin_track_events(r.event);
  r.walk.chunk_length = read_chunk_header(r.input);
  r.meter.current_tick = 0;
  r.meter.change_measure = 1;
  r.meter.change_tick = 0;
  forget_loaded_meter(r.meter);
  if (t == 1) reset_meter_table(r.meter_table);
  out.line_end();
  write_line(out, Text(" Track ").add_number(t));
  out.line_end();
}

bool listed_track_goes_on(const ScanRecords& r) {
  return r.event.meta_type != META_END_OF_TRACK && !stream_past_end(r.input);
}

namespace {

// Hands the lines written in lent room on, before anything else goes out.
void hand_back_room(ListingOutput& out, LineRoom& room) {
  if (room.at == nullptr) return;
  out.plain_lines_written(room.at);
  room = {};
}

// A channel message, by far the most common event, is written with its
// position in one piece, in place where the output lends room, which is kept
// from line to line while it lasts; its words are the listing's own, never
// bytes of the file.
void write_channel_line(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  if (room.limit - room.at < static_cast<std::ptrdiff_t>(LINE_WORDS_ROOM)) {
    hand_back_room(out, room);
    room = out.plain_lines_room();
  }
  char own_room[LINE_WORDS_ROOM];
  char* start = room.at != nullptr ? room.at : own_room;
  LineWords line{start};
  line.add(" ");
  add_listed_position(line, ctx.meter, ctx.meter_table, ctx.header.division, ctx.meter.current_tick);
  line.add("  ");
  add_channel_line_words(ctx, ctx.event.first_byte, line);
  if (room.at != nullptr) {
    *line.end = '\n';
    room.at = line.end + 1;
  } else {
    out.write(line.view_from(start));
    out.line_end();
  }
}

// Reads the next event and writes its line, in the room lent when it is a
// channel message; any other line hands the room back first.
[[gnu::always_inline]] inline void write_event_line_in_room(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  MeterState& m = ctx.meter;
  int32_t delta = 0;
  EventKind kind = read_event_and_channel_data(ctx.input, ctx.event, delta);
  m.current_tick = wrapping_add(m.current_tick, delta);
  if (kind == EventKind::Channel) {
    write_channel_line(ctx, out, room);
    return;
  }
  hand_back_room(out, room);
  Text position(" ");
  add_listed_position(position, m, ctx.meter_table, ctx.header.division, m.current_tick);
  position.add("  ");
  out.write(position.view());
  if (kind == EventKind::Orphan) {
    Text note = orphan_note_line_text(ctx, ctx.event.first_byte);
    if (!note.empty()) out.write(note.view());
  } else if (kind == EventKind::Meta) {
    out.write(meta_line_text(ctx).view());
  } else {
    out.write(sysex_line_text(ctx).view());
  }
  out.line_end();
}

// A long track's channel messages are listed on several threads. The listing
// walks over them first, as the Type 0 scan's first pass does, and cuts them
// into runs, a batch at a time; each run's lines are written apart by a
// helper, on records of its own that start as the run first meets them, and
// the lines, counts and beeps are then taken in the file's order. The few
// other events between runs are listed in turn as their place comes, on the
// listing's own records. While the helpers write a batch the listing cuts
// the next one, and while they write that one it hands the first one on.

// The sizes follow the bytes a thread must have to be started
// (ScanRecords::bytes_per_thread, 256 KiB): bytes of messages a run holds at
// most (8 KiB), and messages a batch must hold to be written at once (4096),
// where fewer would cost about what the threads save.
int64_t listed_run_bytes(const ScanRecords& r) { return std::clamp<int64_t>(r.bytes_per_thread / 32, 1, 8 * 1024); }
int64_t fewest_messages_at_once(const ScanRecords& r) { return r.bytes_per_thread / 64; }
// A batch holds the bytes of a full run per helper, and at most so many runs
// however short they are (a run ends at each other event). Helpers at most,
// each with a core of its own beside the listing's and the printer's writer:
// more would only hold more lines, as the listing's own walk and hand-over
// set the pace; a larger batch holds more lines and saves nothing.
constexpr int64_t RUNS_PER_HELPER = 1;
constexpr size_t BATCH_RUNS_MOST = 256;
constexpr int HELPERS_MOST = 6;
// An event other than a channel message that the walk passes over, to list
// it in turn when its place comes, holds at most this many bytes.
constexpr int64_t PASSED_EVENT_BYTES = 64 * 1024;
// A line of the listing's own words is about this long: a run's room is taken at once for its messages.
constexpr size_t LINE_BYTES_EXPECTED = 48;

// The lines a thread writes apart, run after run, in room that grows as they come.
class RunLines final : public ListingOutput {
 public:
  void clear() { used_ = 0; }
  size_t size() const { return used_; }
  // Room for at least this many bytes after the lines, kept from batch to batch.
  void make_room(size_t bytes) {
    if (capacity_ - used_ >= bytes) return;
    const size_t capacity = std::max(used_ + bytes, capacity_ + capacity_ / 2);
    auto grown = std::make_unique_for_overwrite<char[]>(capacity);
    if (used_ > 0) std::memcpy(grown.get(), bytes_.get(), used_);
    bytes_ = std::move(grown);
    capacity_ = capacity;
  }
  std::string_view text(size_t from, size_t to) const { return {bytes_.get() + from, to - from}; }
  void write(std::string_view text) override {
    make_room(text.size());
    std::memcpy(bytes_.get() + used_, text.data(), text.size());
    used_ += text.size();
  }
  void line_end() override { write("\n"); }
  void form_feed() override { write("\f"); }
  LineRoom plain_lines_room() override {
    make_room(LINE_WORDS_ROOM * 64);
    return {bytes_.get() + used_, bytes_.get() + capacity_};
  }
  void plain_lines_written(const char* end) override { used_ = static_cast<size_t>(end - bytes_.get()); }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t capacity_ = 0;
  size_t used_ = 0;
};

// An output that takes lines and lets them go: a run listed again in turn to
// bring the records to where a stop left them, its lines already written.
class DroppedLines final : public ListingOutput {
 public:
  void write(std::string_view) override {}
  void line_end() override {}
  void form_feed() override {}
  LineRoom plain_lines_room() override { return {room_, room_ + sizeof room_}; }
  void plain_lines_written(const char*) override {}

 private:
  char room_[LINE_WORDS_ROOM * 8];
};

// The reading state between two events.
struct ReadingState {
  int64_t position = 0;
  uint8_t status = 0;
  uint8_t last_channel_status = 0;
  uint8_t first_byte = 0;
  int32_t tick = 0;
};

struct ListedRun {
  ReadingState before;  // at the first message (its first byte is not known yet)
  ReadingState after;   // after the last message
  // The meter and its table before the first message, as the events before the run leave them.
  MeterState meter;
  MeterTable meter_table;
  int32_t messages = 0;
  // An event other than a channel message follows, listed in turn before the next run.
  bool event_after = false;
  // The stop counter before the first message; 0 when the listing asks for no stops.
  int32_t events_before_check = 0;
  // What writing it leaves: its lines in its helper's, with where they stand
  // at each stop check in the run, and its counts and beeps.
  size_t text_start = 0;
  size_t text_end = 0;
  std::vector<size_t> check_ends;
  RunCounts counts;
  bool note_on_mode = true;  // as the last note message leaves them, when counts.has_note
  uint8_t last_velocity = 0;
  uint32_t beeps = 0;
};

// An event other than a channel message that the walk passes over.
struct PassedEvent {
  int64_t end = -1;  // -1: not passed over
  bool time_signature = false;
  uint8_t numerator = 0;  // a time signature's first two data bytes, 0 where it has none
  uint8_t denominator_power = 0;
};

// A meta event other than the End of Track, or a system exclusive message,
// whose byte after the delta time, b, was taken and whose next byte is at
// next, when it lies well inside the file.
PassedEvent passed_event(const uint8_t* bytes, const uint8_t* next, uint8_t b, int64_t limit) {
  PassedEvent passed;
  if (b == 0xFF) {
    const uint8_t type = *next++;
    if (type == META_END_OF_TRACK) return passed;
    passed.time_signature = type == META_TIME_SIGNATURE;
  } else if (b != 0xF0 && b != 0xF7) {
    return passed;
  }
  if (next - bytes + VLQ_MAX_BYTES >= limit) return passed;
  const int64_t length = take_vlq(next);
  const int64_t end = next - bytes + length;
  if (length > PASSED_EVENT_BYTES || end + CHANNEL_EVENT_MAX_BYTES >= limit) return passed;
  if (passed.time_signature) {
    passed.numerator = length >= 1 ? next[0] : 0;
    passed.denominator_power = length >= 2 ? next[1] : 0;
  }
  passed.end = end;
  return passed;
}

// Walks over the events from the listing's reader on, in the file's image
// with the reader's status rule and data-byte count, and cuts the channel
// messages into runs, passing over the other events passed_event passes: a
// time signature changes the meter the later runs start with as listing it
// changes it. Stops before any other event, and before one near the end of
// the file, where only the stream's own reads read it as it is read in turn.
struct RunBatch {
  std::vector<ListedRun> runs = std::vector<ListedRun>(BATCH_RUNS_MOST);
  size_t count = 0;
  int64_t messages = 0;
  // Where the walk ended, and whether it can go on from there: it stopped
  // only at the batch's size, not before an event it could not pass over.
  ReadingState end;
  MeterState end_meter;
  MeterTable end_meter_table;
  bool walk_goes_on = false;
  std::vector<RunLines> lines;  // each helper's
};

// Cuts a batch from the reading state and the meter given on.
void cut_runs(const ScanRecords& r, const ReadingState& from, const MeterState& from_meter,
              const MeterTable& from_meter_table, int64_t batch_bytes, RunBatch& batch) {
  const uint8_t* const bytes = r.input.bytes;
  const int64_t limit = r.input.file_size;
  const int64_t run_bytes = listed_run_bytes(r);
  std::vector<ListedRun>& runs = batch.runs;
  ReadingState at = from;
  MeterState meter = from_meter;
  MeterTable meter_table = from_meter_table;
  const int64_t batch_end = at.position + batch_bytes;
  size_t cut = 0;
  int64_t messages = 0;
  bool walking = true;
  while (walking && cut < runs.size() && at.position < batch_end) {
    ListedRun& run = runs[cut];
    run.before = at;
    run.meter = meter;
    run.meter_table = meter_table;
    run.messages = 0;
    run.event_after = false;
    PassedEvent passed;
    uint8_t passed_status = 0;
    int32_t passed_delta = 0;
    for (const int64_t run_end = at.position + run_bytes; at.position < run_end; ++run.messages) {
      if (at.position + CHANNEL_EVENT_MAX_BYTES >= limit) {
        walking = false;
        break;
      }
      const WalkedEvent w = walk_event(bytes + at.position, at.status, at.last_channel_status);
      if (w.kind != EventKind::Channel) {
        passed = passed_event(bytes, w.after_head, w.first_byte, limit);
        passed_status = w.status;
        passed_delta = w.delta;
        walking = passed.end >= 0;
        break;
      }
      at.tick = wrapping_add(at.tick, w.delta);
      at.status = w.status;
      at.last_channel_status = w.last_channel_status;
      at.first_byte = w.first_byte;
      at.position = w.end - bytes;
    }
    run.after = at;
    messages += run.messages;
    if (passed.end >= 0) {
      // As reading the event in turn leaves the state: its status byte in
      // force, the channel status kept; a time signature's line loads the
      // meter for its tick before the meter changes.
      run.event_after = true;
      at.position = passed.end;
      at.status = passed_status;
      at.tick = wrapping_add(at.tick, passed_delta);
      if (passed.time_signature) {
        meter.current_tick = at.tick;
        keep_meter_for_tick(meter, meter_table, r.header.division, at.tick);
        apply_time_signature(meter, meter_table, r.header.division, passed.numerator, passed.denominator_power);
      }
    } else if (run.messages == 0) {
      walking = false;
      break;
    }
    ++cut;
  }
  batch.count = cut;
  batch.messages = messages;
  batch.end = at;
  batch.end_meter = meter;
  batch.end_meter_table = meter_table;
  batch.walk_goes_on = walking;
}

// The stop counter after events more event lines.
int32_t events_before_check_after(int32_t before_check, int64_t events) {
  return static_cast<int32_t>(
      ((before_check - events - 1) % STOP_CHECK_EVENTS + STOP_CHECK_EVENTS) % STOP_CHECK_EVENTS + 1);
}

// Writes a run's lines apart, on the thread's own records, as listing its
// messages in turn writes them: the meter and its table as the listing has
// them before the run, the clock and status from the run.
void write_run_lines(const ScanRecords& r, ListedRun& run, CountingRecords& w, RunLines& lines) {
  start_counting(w);
  CurrentEvent& e = w.event;
  e = CurrentEvent{};
  e.status = run.before.status;
  e.last_channel_status = run.before.last_channel_status;
  w.meter = run.meter;
  w.meter.current_tick = run.before.tick;
  w.meter_table = run.meter_table;
  w.effects.beeps = 0;
  run.counts = RunCounts{};
  run.check_ends.clear();
  run.text_start = lines.size();
  lines.make_room(static_cast<size_t>(run.messages) * LINE_BYTES_EXPECTED + LINE_WORDS_ROOM * 64);
  DescribeContext ctx{w.input, w.event,   r.header,  w.meter,    w.meter_table, w.summary,
                      w.track, w.results, r.filters, w.describe, w.effects};
  LineRoom room;
  int32_t before_check = run.events_before_check;
  const uint8_t* at = r.input.bytes + run.before.position;
  const uint8_t* const stop = r.input.bytes + run.after.position;
  while (at < stop) {
    int32_t delta = 0;
    take_event_head(at, e, delta);
    const int count = data_byte_count(e.status);
    take_channel_data(at, e, e.first_byte, count);
    w.meter.current_tick = wrapping_add(w.meter.current_tick, delta);
    write_channel_line(ctx, lines, room);
    note_counted_message(run.counts, e.status, count);
    if (before_check != 0 && --before_check == 0) {
      hand_back_room(lines, room);
      run.check_ends.push_back(lines.size() - run.text_start);
      before_check = STOP_CHECK_EVENTS;
    }
  }
  hand_back_room(lines, room);
  run.text_end = lines.size();
  take_counts(w, run.counts);
  run.note_on_mode = e.note_on_mode;
  run.last_velocity = e.last_velocity;
  run.beeps = w.effects.beeps;
}

// Lists the next event in turn; with a stop counter, asks for a stop when it
// runs out. True when a stop was asked for.
bool list_event_in_turn(DescribeContext& ctx, ListingOutput& out, LineRoom& room, int32_t* events_before_check) {
  write_event_line_in_room(ctx, out, room);
  if (events_before_check == nullptr || --*events_before_check != 0) return false;
  hand_back_room(out, room);
  *events_before_check = STOP_CHECK_EVENTS;
  return out.stop_requested();
}

ReadingState reading_state(const ScanRecords& r) {
  return {stream_position(r.input), r.event.status, r.event.last_channel_status, r.event.first_byte,
          r.meter.current_tick};
}

// Whether two meters give every later position alike: the same table, and
// the same meter once each is loaded for the tick.
bool same_meter_at(const MeterState& a, const MeterTable& a_table, const MeterState& b, const MeterTable& b_table,
                   uint16_t division, int32_t tick) {
  if (a_table.count != b_table.count || a_table.resets != b_table.resets || a_table.changes != b_table.changes)
    return false;
  for (int k = 1; k <= METER_TABLE_SIZE; ++k) {
    const MeterEntry& x = a_table.entries[k];
    const MeterEntry& y = b_table.entries[k];
    if (x.change_tick != y.change_tick || x.change_measure != y.change_measure || x.numerator != y.numerator ||
        x.denominator_power != y.denominator_power)
      return false;
  }
  MeterState x = a;
  MeterState y = b;
  MeterTable x_table = a_table;
  MeterTable y_table = b_table;
  keep_meter_for_tick(x, x_table, division, tick);
  keep_meter_for_tick(y, y_table, division, tick);
  return x.numerator == y.numerator && x.denominator_power == y.denominator_power &&
         x.beats_per_measure == y.beats_per_measure && x.ticks_per_measure == y.ticks_per_measure &&
         x.ticks_per_beat == y.ticks_per_beat && x.ticks_per_measure_at_96 == y.ticks_per_measure_at_96 &&
         x.change_tick == y.change_tick && x.change_measure == y.change_measure &&
         x.worked_out_for_division == y.worked_out_for_division;
}

// Brings the listing's reader to a reading state the walk found, as reading
// the messages before it in turn leaves the reader: the stream block by
// block, and the meter loaded for the last message's tick.
void read_on_to(ScanRecords& r, const ReadingState& state, bool after_messages) {
  stream_skip(r.input, static_cast<uint32_t>(state.position - stream_position(r.input)));
  r.event.status = state.status;
  r.event.last_channel_status = state.last_channel_status;
  r.event.first_byte = state.first_byte;
  r.meter.current_tick = state.tick;
  if (after_messages) keep_meter_for_tick(r.meter, r.meter_table, r.header.division, state.tick);
}

}  // namespace

// Helper threads that write a batch's runs beside the listing's own thread,
// started with the first batch that needs them and ended with the listing.
// Helper h writes runs h, h + helpers and so on, into lines of its own, so
// that each holds about the same lines. Batches follow each other within a
// millisecond or so: between them a helper spins a while before it sleeps,
// as waking a sleeping thread costs the listing about as much as writing a
// few hundred lines.
class RunWriters {
 public:
  explicit RunWriters(int helpers) {
    try {
      for (int h = 0; h < helpers; ++h) helpers_.emplace_back([this, h] { help(static_cast<size_t>(h)); });
    } catch (const std::system_error&) {
      // Fewer helpers: the ones started write every run.
    }
  }
  ~RunWriters() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      ending_ = true;
    }
    wake_.notify_all();
    for (std::thread& helper : helpers_) helper.join();
  }
  RunWriters(const RunWriters&) = delete;
  RunWriters& operator=(const RunWriters&) = delete;

  size_t helpers() const { return helpers_.size(); }
  // Starts job(k, helper) for every k below count, on the helpers; finished() waits for them.
  void start(size_t count, std::function<void(size_t, size_t)> job) {
    job_ = std::move(job);
    count_ = count;
    busy_.store(helpers_.size());
    batch_.fetch_add(1);
    if (sleepers_.load() > 0) {
      std::lock_guard<std::mutex> lock(mutex_);
      wake_.notify_all();
    }
  }
  // Waits for the batch started, and passes on the first failure of any job.
  void finished() {
    while (busy_.load(std::memory_order_acquire) != 0) pause();
    std::lock_guard<std::mutex> lock(mutex_);
    if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  }

 private:
  // About a millisecond of spinning.
  static constexpr int SPINS_BEFORE_SLEEP = 1 << 16;

  static void pause() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
  }
  // Waits for the batch after the one seen; false when the writers end.
  bool wait_for_batch(uint64_t& seen) {
    for (int spin = 0; spin < SPINS_BEFORE_SLEEP; ++spin) {
      const uint64_t batch = batch_.load(std::memory_order_acquire);
      if (batch != seen) {
        seen = batch;
        return true;
      }
      if (ending_.load(std::memory_order_relaxed)) return false;
      pause();
    }
    std::unique_lock<std::mutex> lock(mutex_);
    sleepers_.fetch_add(1);
    wake_.wait(lock, [&] { return ending_ || batch_.load() != seen; });
    sleepers_.fetch_sub(1);
    if (ending_) return false;
    seen = batch_.load();
    return true;
  }
  void help(size_t helper) {
    // Every batch is taken once: the next starts only when every helper has finished this one.
    for (uint64_t seen = 0; wait_for_batch(seen);) {
      for (size_t k = helper; k < count_; k += helpers_.size()) {
        try {
          job_(k, helper);
        } catch (...) {
          std::lock_guard<std::mutex> lock(mutex_);
          if (!failure_) failure_ = std::current_exception();
        }
      }
      busy_.fetch_sub(1, std::memory_order_release);
    }
  }

  std::vector<std::thread> helpers_;
  // The batch: set before batch_ moves on, read by the helpers after they see it move.
  std::function<void(size_t, size_t)> job_;
  size_t count_ = 0;
  std::atomic<size_t> busy_{0};  // helpers still on the batch
  std::atomic<uint64_t> batch_{0};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> ending_{false};  // set under the mutex, for the sleepers
  std::exception_ptr failure_;
};

// The two batches a listing holds, one written while the other is cut or
// handed on, and the records each helper writes runs on.
struct RunBatches {
  RunBatch batches[2];
  std::vector<CountingRecords> records;
};

namespace {

// Hands the lines of a batch's runs on, adds their counts and lists the
// events between them in the file's order, with every stop check that falls
// there. The reader stands where listing in turn leaves it.
enum class BatchOutcome : uint8_t { Listed, Stopped, WalkedWrong };
BatchOutcome hand_batch_on(ScanRecords& r, RunBatch& batch, size_t helpers, DescribeContext& ctx, ListingOutput& out,
                           int32_t* events_before_check) {
  std::vector<ListedRun>& runs = batch.runs;
  for (size_t k = 0; k < batch.count; ++k) {
    const ListedRun& run = runs[k];
    const RunLines& lines = batch.lines[k % helpers];
    size_t from = run.text_start;
    for (size_t j = 0; j < run.check_ends.size(); ++j) {
      const size_t to = run.text_start + run.check_ends[j];
      out.plain_lines(lines.text(from, to));
      from = to;
      if (!out.stop_requested()) continue;
      // The listing stops after this message: the run is listed again in turn
      // up to it, its lines let go, so that every record is where the stop
      // leaves it in turn.
      read_on_to(r, run.before, false);
      DroppedLines dropped;
      LineRoom dropped_room;
      const int64_t listed = run.events_before_check + static_cast<int64_t>(j) * STOP_CHECK_EVENTS;
      for (int64_t n = 0; n < listed; ++n) write_event_line_in_room(ctx, dropped, dropped_room);
      hand_back_room(dropped, dropped_room);
      *events_before_check = STOP_CHECK_EVENTS;
      return BatchOutcome::Stopped;
    }
    out.plain_lines(lines.text(from, run.text_end));
    add_run_counts(r.summary, r.track, r.results, r.describe, r.event, run.counts);
    if (run.counts.has_note) {
      r.event.note_on_mode = run.note_on_mode;
      r.event.last_velocity = run.last_velocity;
    }
    for (uint32_t b = 0; b < run.beeps; ++b) r.effects.beep();
    read_on_to(r, run.after, run.messages > 0);
    if (events_before_check != nullptr)
      *events_before_check = events_before_check_after(run.events_before_check, run.messages);
    if (!run.event_after) continue;
    LineRoom room;
    const bool stopped = list_event_in_turn(ctx, out, room, events_before_check);
    hand_back_room(out, room);
    if (stopped) return BatchOutcome::Stopped;
    // The runs after were written for the state the walk found after the
    // event: where reading it in turn leaves another, they are walked again.
    const bool last = k + 1 == batch.count;
    const ReadingState now = reading_state(r);
    const ReadingState& next = last ? batch.end : runs[k + 1].before;
    const MeterState& next_meter = last ? batch.end_meter : runs[k + 1].meter;
    const MeterTable& next_table = last ? batch.end_meter_table : runs[k + 1].meter_table;
    if (now.position != next.position || now.status != next.status ||
        now.last_channel_status != next.last_channel_status || now.tick != next.tick || !listed_track_goes_on(r) ||
        !same_meter_at(r.meter, r.meter_table, next_meter, next_table, r.header.division, now.tick))
      return BatchOutcome::WalkedWrong;
  }
  return BatchOutcome::Listed;
}

// Sets the stop counter before each run of a batch from the one before the
// batch, and returns the one after it; without checks, every counter is 0.
int32_t count_stop_checks(RunBatch& batch, int32_t before_check, bool checks) {
  for (size_t k = 0; k < batch.count; ++k) {
    ListedRun& run = batch.runs[k];
    run.events_before_check = checks ? before_check : 0;
    if (checks) before_check = events_before_check_after(before_check, run.messages + (run.event_after ? 1 : 0));
  }
  return before_check;
}

}  // namespace

TrackEventLister::TrackEventLister(ScanRecords& records) : r_(records) {}
// A failure may leave the helpers writing a batch: they end, and are done with it, before the batches go.
TrackEventLister::~TrackEventLister() { writers_.reset(); }

bool TrackEventLister::list_rest_of_track(DescribeContext& ctx, ListingOutput& out, LineRoom& room,
                                          int32_t* events_before_check) {
  const InputStream& input = r_.input;
  bool at_once = r_.threads > 1 && r_.bytes_per_thread > 0 && input.bytes != nullptr &&
                 (int64_t{input.file_size} - stream_position(input)) / r_.bytes_per_thread >= 2;
  if (at_once && room.at == nullptr) room = out.plain_lines_room();
  // The runs' lines go out in the room an output lends.
  at_once = at_once && room.at != nullptr;
  while (listed_track_goes_on(r_)) {
    if (!at_once) {
      if (list_event_in_turn(ctx, out, room, events_before_check)) return true;
      continue;
    }
    start_helpers();
    const size_t helpers = writers_->helpers();
    if (helpers == 0) {
      // No thread could be started: the listing goes on in turn.
      at_once = false;
      continue;
    }
    const int64_t batch_bytes = static_cast<int64_t>(helpers) * RUNS_PER_HELPER * listed_run_bytes(r_);
    auto worth_writing_at_once = [this](const RunBatch& batch) {
      return batch.count > 0 && batch.messages >= fewest_messages_at_once(r_);
    };
    auto write_batch = [this](RunBatch& batch) {
      for (RunLines& lines : batch.lines) lines.clear();
      RunBatch* written = &batch;
      writers_->start(batch.count, [this, written](size_t k, size_t helper) {
        write_run_lines(r_, written->runs[k], batches_->records[helper], written->lines[helper]);
      });
    };
    RunBatch* batch = &batches_->batches[0];
    RunBatch* next = &batches_->batches[1];
    cut_runs(r_, reading_state(r_), r_.meter, r_.meter_table, batch_bytes, *batch);
    if (!worth_writing_at_once(*batch)) {
      // Listed in turn: the events walked over, then the one the walk stopped before.
      while (stream_position(input) < batch->end.position && listed_track_goes_on(r_))
        if (list_event_in_turn(ctx, out, room, events_before_check)) return true;
      if (listed_track_goes_on(r_) && list_event_in_turn(ctx, out, room, events_before_check)) return true;
      continue;
    }
    hand_back_room(out, room);
    const bool checks = events_before_check != nullptr;
    int32_t after_batch = count_stop_checks(*batch, checks ? *events_before_check : 0, checks);
    write_batch(*batch);
    for (bool writing = true; writing;) {
      // The next batch is cut while this one is written, and written while this one is handed on.
      bool next_written = false;
      if (batch->walk_goes_on) {
        cut_runs(r_, batch->end, batch->end_meter, batch->end_meter_table, batch_bytes, *next);
        next_written = worth_writing_at_once(*next);
      }
      writers_->finished();
      if (next_written) {
        // Its stop counters go on from where handing this one on leaves them.
        after_batch = count_stop_checks(*next, after_batch, checks);
        write_batch(*next);
      }
      const BatchOutcome outcome = hand_batch_on(r_, *batch, helpers, ctx, out, events_before_check);
      if (outcome != BatchOutcome::Listed && next_written) writers_->finished();
      if (outcome == BatchOutcome::Stopped) return true;
      writing = outcome == BatchOutcome::Listed && next_written;
      std::swap(batch, next);
    }
  }
  return false;
}

void TrackEventLister::start_helpers() {
  if (writers_) return;
  // The listing's own thread and the printer's writer keep a core each.
  writers_ = std::make_unique<RunWriters>(std::clamp(r_.threads - 2, 1, HELPERS_MOST));
  batches_ = std::make_unique<RunBatches>();
  const size_t helpers = writers_->helpers();
  batches_->records.resize(helpers);
  // Each helper's lines take room for its runs of a batch at once, here, where
  // it stays from batch to batch; only unusually long lines take more.
  for (RunBatch& batch : batches_->batches) {
    batch.lines.resize(helpers);
    for (RunLines& lines : batch.lines)
      lines.make_room(static_cast<size_t>(RUNS_PER_HELPER * listed_run_bytes(r_)) * 12 + LINE_WORDS_ROOM * 64);
  }
}

void write_event_line(DescribeContext& ctx, ListingOutput& out, LineRoom& room) {
  write_event_line_in_room(ctx, out, room);
}

void hand_back_lines(ListingOutput& out, LineRoom& room) { hand_back_room(out, room); }

void end_listed_track(ScanRecords& r, ListingOutput& out, int32_t t, bool blank_line_first) {
  r.walk.track_measures = track_measures_now(r.meter);
  if (r.walk.track_measures > r.results.measure_count) r.results.measure_count = r.walk.track_measures;
  if (blank_line_first) out.line_end();
  if (is_smpte_division(r.header.division)) {
    // Frames count no measures: the track's end is told as a time.
    Text end(" Track End: ");
    add_smpte_position(end, r.meter, r.header.division, r.meter.current_tick);
    write_line(out, end);
  } else {
    Text bars(" Track Bars: ");
    bars.add_number(r.walk.track_measures).add(" out of ").add_number(r.results.measure_count);
    write_line(out, bars);
  }
  r.walk.next_chunk_position = chunk_end_of(r.summary.slots[t].chunk_start, r.walk.chunk_length);
}

void write_listing_of_scanned_file(ScanRecords& r, const Text& file_name, ListingOutput& out) {
  write_line(out, listing_header(file_name, r.header));
  r.results.measure_count = 0;
  r.walk.next_chunk_position = r.header.first_chunk_position;
  DescribeContext ctx = describe_context(r);
  int32_t tracks = tracks_to_walk(r.header);
  int32_t events_before_check = STOP_CHECK_EVENTS;
  bool stopped = false;
  TrackEventLister lister(r);
  for (int32_t t = 1; t <= tracks && !stopped; ++t) {
    begin_listed_track(r, out, t);
    LineRoom room;
    stopped = lister.list_rest_of_track(ctx, out, room, &events_before_check);
    hand_back_room(out, room);
    end_listed_track(r, out, t, true);
  }
  if (r.header.track_count > LAST_TRACK_SLOT && !stopped) write_line(out, Text(TRACKS_BEYOND_SLOTS_TEXT));
  out.form_feed();
}

void write_printed_listing(ScanRecords& r, const Text& file_name, ListingOutput& out) {
  r.results.measure_count = 0;
  r.input.block_size = INPUT_BLOCK_LARGE;
  scan_file(r, nullptr);
  write_listing_of_scanned_file(r, file_name, out);
}
