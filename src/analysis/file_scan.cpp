#include "analysis/file_scan.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "analysis/track_scan.h"
#include "describe/channel_text.h"

namespace {

// What both scans do first: the large block, and the file-wide results
// cleared. Returns the block size to put back at the end.
uint16_t begin_scan(ScanRecords& r) {
  uint16_t saved_block = enlarge_block(r.input);
  for (bool& used : r.results.category_used) used = false;
  r.results.measure_count = 0;
  r.walk.next_chunk_position = r.header.first_chunk_position;
  return saved_block;
}

// The summary shows a file without a tempo at the standard one.
void end_scan(ScanRecords& r, uint16_t saved_block) {
  if (r.results.first_tempo == 0) r.results.first_tempo = 120;
  restore_block(r.input, saved_block);
}

}  // namespace

DescribeContext describe_context(ScanRecords& r) {
  return {r.input, r.event,   r.header,  r.meter,    r.meter_table, r.summary,
          r.track, r.results, r.filters, r.describe, r.effects};
}

namespace {

// One Type 1 track, from the chunk at the walk's next position. Flattened as
// the Type 0 scan is.
[[gnu::flatten]] void scan_type1_track(ScanRecords& r, int32_t t, ScanObserver* observer) {
  DescribeContext ctx = describe_context(r);
  TrackSummary& slot = r.summary.slots[t];
  reset_track_accumulators(r.track);
  if (observer != nullptr) observer->track_started(t);

  slot.chunk_start = r.walk.next_chunk_position;
  stream_seek(r.input, slot.chunk_start);
  slot.holds_song_events = false;
  // The track's channel stays in a register while its events are read.
  uint8_t channel = NO_CHANNEL;
  r.walk.chunk_length = read_chunk_header(r.input);
  begin_track_events(r.event);
  slot.data_start = wrapping_add(slot.chunk_start, 8);
  start_track_clock(r.meter);
  if (t == 1) reset_meter_table(r.meter_table);
  // Every track is bounded by its own chunk, even after an earlier one ran past its end.
  int32_t chunk_end = chunk_end_of(slot.chunk_start, r.walk.chunk_length);

  bool meter_behind = false;
  // A track that goes on has data left: the end of the file is asked once per event.
  bool goes_on = !stream_past_end(r.input);
  while (goes_on) {
    EventKind kind = scan_event(ctx);
    meter_behind = kind != EventKind::Meta;
    if ((kind == EventKind::Sysex || (kind == EventKind::Meta && is_song_meta_event(r.event.meta_type))) &&
        event_ends_inside(r.input, chunk_end))
      slot.holds_song_events = true;
    if (channel == NO_CHANNEL && is_channel_status(r.event.status)) channel = r.event.status & 0x0F;
    goes_on = track_goes_on(r.input, r.event, chunk_end);
  }

  if (meter_behind) catch_up_meter(ctx);
  note_track_measures(r.walk, r.results, r.meter);
  r.walk.next_chunk_position = chunk_end;
  slot.notes = r.track.note_counter;
  slot.events = r.track.event_counter;
  slot.roland_fit = r.track.roland_fit;
  slot.yamaha_fit = r.track.yamaha_fit;
  slot.description = r.track.name_texts.empty() ? r.track.other_texts : r.track.name_texts;
  slot.description.cut(DESCRIPTION_LIMIT);
  slot.program = r.track.first_program;
  slot.channel = channel == NO_CHANNEL ? 0 : channel;
  if (observer != nullptr) observer->track_scanned(t, slot);
}

// Room for the effects of one track read apart; a track that meets more is
// read again in turn, with the effects shown as they come.
constexpr size_t RECORDED_EFFECTS_ROOM = 256 * 1024;

// The effects of a track read apart, shown in the reading's order once the
// tracks before it are shown.
class RecordedEffects final : public EventEffects {
 public:
  void beep() override {
    if (!entries_.empty() && entries_.back().kind == Kind::Beeps) {
      ++entries_.back().value;
      return;
    }
    add(Kind::Beeps, 1, {});
  }
  void echo_scanned_meta_line(const Text& description) override {
    add(Kind::ScannedLine, description.length, description.view());
  }
  void echo_copied_meta_line(const Text& description) override {
    add(Kind::CopiedLine, description.length, description.view());
  }
  bool overflowed() const { return overflowed_; }
  // Whether one more event's effects surely fit: a few lines of a text's length.
  bool has_room_for_an_event() const {
    return room_used() + 4 * (sizeof(Entry) + TEXT_CAPACITY) <= RECORDED_EFFECTS_ROOM;
  }
  void replay(EventEffects& effects) const {
    for (const Entry& entry : entries_) {
      if (entry.kind == Kind::Beeps) {
        for (uint32_t k = 0; k < entry.value; ++k) effects.beep();
        continue;
      }
      const Text line(std::string_view(texts_).substr(entry.text_at, entry.value));
      if (entry.kind == Kind::ScannedLine) {
        effects.echo_scanned_meta_line(line);
      } else {
        effects.echo_copied_meta_line(line);
      }
    }
  }

 private:
  enum class Kind : uint8_t { Beeps, ScannedLine, CopiedLine };
  struct Entry {
    Kind kind;
    uint32_t value;    // beeps in a row, or the line's length in texts_
    uint32_t text_at;  // where the line starts in texts_
  };
  size_t room_used() const { return entries_.size() * sizeof(Entry) + texts_.size(); }
  void add(Kind kind, uint32_t value, std::string_view text) {
    if (overflowed_) return;
    if (room_used() + sizeof(Entry) + text.size() > RECORDED_EFFECTS_ROOM) {
      overflowed_ = true;
      return;
    }
    entries_.push_back({kind, value, static_cast<uint32_t>(texts_.size())});
    texts_.append(text);
  }
  std::vector<Entry> entries_;
  std::string texts_;
  bool overflowed_ = false;
};

// The records one track read apart works on and leaves.
struct TrackOutcome {
  CurrentEvent event;
  DescribeState describe;
  TrackAccumulators track;
  MeterState meter;
  MeterTable meter_table;
  FileResults results;
  TrackWalk walk;
  RecordedEffects effects;
  int32_t end_position = -1;
  std::exception_ptr failure;
};

// The chunk starts of the tracks from first to last that can be known before
// any is read: each chunk lies whole inside the file, with data, right after
// the one before. They end at the first that does not.
std::vector<int32_t> whole_chunk_starts(const ScanRecords& r, int32_t first, int32_t last, int64_t& end) {
  std::vector<int32_t> starts;
  const uint8_t* bytes = r.input.bytes;
  int64_t at = r.walk.next_chunk_position;
  for (int32_t t = first; t <= last; ++t) {
    if (at < 0 || at + 8 >= r.input.file_size) break;
    const uint8_t* length_bytes = bytes + at + 4;
    const int64_t length =
        static_cast<int64_t>(length_bytes[0]) << 24 | length_bytes[1] << 16 | length_bytes[2] << 8 | length_bytes[3];
    if (length >= 0x80000000 || at + 8 + length > r.input.file_size) break;
    starts.push_back(static_cast<int32_t>(at));
    at += 8 + length;
  }
  end = at;
  return starts;
}

// What a track read apart adds to the file's results, as reading it in turn would.
void add_track_results(FileResults& file, const FileResults& track) {
  if (track.measure_count > file.measure_count) file.measure_count = track.measure_count;
  // A track's first tempo is 0 only when it sets none: no tempo reads as 0 beats a minute.
  if (track.first_tempo != 0) {
    if (file.first_tempo == 0) file.first_tempo = track.first_tempo;
    file.current_tempo = track.current_tempo;
  }
  for (int c = 0; c <= CATEGORY_COUNT; ++c) file.category_used[c] = file.category_used[c] || track.category_used[c];
}

// Reads the tracks from first on at once, each on records of its own that
// start as the track first meets them, then takes their outcomes in track
// order as if read in turn. A track is taken while nothing it meets depends
// on the tracks before it: it read no byte beyond the file (whose filler
// byte depends on the blocks read before), its effects fit their room, and
// no track before it added a time signature to the meter table, which every
// later track counts by. Returns the first track left to read in turn.
int32_t scan_tracks_at_once(ScanRecords& r, int32_t first, int32_t last, ScanObserver* observer) {
  if (r.threads < 2 || first > last) return first;
  int64_t end = 0;
  const std::vector<int32_t> starts = whole_chunk_starts(r, first, last, end);
  const auto apart = static_cast<int32_t>(starts.size());
  int64_t threads = r.threads < apart ? r.threads : apart;
  if (apart > 0 && (end - starts[0]) / r.bytes_per_thread < threads) threads = (end - starts[0]) / r.bytes_per_thread;
  if (threads < 2) return first;

  std::vector<TrackOutcome> outcomes(static_cast<size_t>(apart));
  for (TrackOutcome& o : outcomes) {
    o.event = r.event;
    o.describe = r.describe;
    o.meter = r.meter;
    o.meter_table = r.meter_table;
    o.results.current_tempo = r.results.current_tempo;
    o.walk = r.walk;
  }
  std::atomic<int32_t> next{0};
  auto read_tracks = [&]() {
    InputStream input;
    stream_share_image(input, r.input);
    input.block_size = r.input.block_size;
    for (int32_t i = next.fetch_add(1); i < apart; i = next.fetch_add(1)) {
      TrackOutcome& o = outcomes[static_cast<size_t>(i)];
      try {
        // Only the track's own summary slot is written: a Type 1 file's program changes go to no other.
        ScanRecords own{input,   r.header,      o.event,   o.describe, r.summary, o.track,
                        o.meter, o.meter_table, o.results, o.walk,     r.filters, o.effects};
        o.walk.next_chunk_position = starts[static_cast<size_t>(i)];
        scan_type1_track(own, first + i, nullptr);
        o.end_position = stream_position(input);
      } catch (...) {
        o.failure = std::current_exception();
      }
    }
  };
  {
    std::vector<std::thread> helpers;
    helpers.reserve(static_cast<size_t>(threads - 1));
    try {
      for (int64_t k = 1; k < threads; ++k) helpers.emplace_back(read_tracks);
    } catch (const std::system_error&) {
      // Fewer threads: the ones started and this one read every track.
    }
    read_tracks();
    for (std::thread& helper : helpers) helper.join();
  }

  const int32_t table_count = r.meter_table.count;
  for (int32_t i = 0; i < apart; ++i) {
    TrackOutcome& o = outcomes[static_cast<size_t>(i)];
    // A failure is met again, as it comes, by the reading in turn.
    if (o.failure || o.effects.overflowed() || o.end_position < 0 || o.end_position > r.input.file_size)
      return first + i;
    const int32_t t = first + i;
    const int32_t start = starts[static_cast<size_t>(i)];
    if (observer != nullptr) observer->track_started(t);
    o.effects.replay(r.effects);
    // The stream goes where reading the track in turn takes it, block by block.
    stream_seek(r.input, start);
    stream_skip(r.input, static_cast<uint32_t>(o.end_position - start));
    add_track_results(r.results, o.results);
    r.event = o.event;
    r.describe = o.describe;
    r.track = o.track;
    r.meter = o.meter;
    r.meter_table = o.meter_table;
    r.walk = o.walk;
    if (observer != nullptr) observer->track_scanned(t, r.summary.slots[t]);
    if (o.meter_table.count != table_count) return t + 1;
  }
  return first + apart;
}

// What the Type 0 scan counts in the summary for an event under the status:
// a channel message in the slot of its channel.
[[gnu::always_inline]] inline void count_in_channel_slot(SummaryTable& summary, uint8_t status) {
  if (!is_channel_status(status)) return;
  TrackSummary& slot = summary.slots[status & 0x0F];
  if (status >= 0x90 && status <= 0x9F) slot.notes = wrapping_add(slot.notes, 1);
  if (status >= 0xA0) slot.events = wrapping_add(slot.events, 1);
  if (slot.channel == NO_CHANNEL) slot.channel = status & 0x0F;
}

// Reads the Type 0 track's events in turn, from the stream's position to the
// track's end. Flattened: the whole per-event path, from every file it spans,
// is inlined into the loop, so the records stay in registers from event to event.
[[gnu::flatten]] void scan_type0_events(ScanRecords& r, int32_t chunk_end, bool goes_on, bool& meter_behind) {
  DescribeContext ctx = describe_context(r);
  while (goes_on) {
    EventKind kind = scan_event(ctx);
    meter_behind = kind != EventKind::Meta;
    count_in_channel_slot(r.summary, r.event.status);
    goes_on = track_goes_on(r.input, r.event, chunk_end);
  }
}

}  // namespace

void scan_type1_file(ScanRecords& r, ScanObserver* observer) {
  uint16_t saved_block = begin_scan(r);
  int32_t tracks = tracks_to_walk(r.header);
  // The first track is read alone: the later ones count by the meter table it fills.
  int32_t t = 1;
  if (t <= tracks) scan_type1_track(r, t++, observer);
  for (t = scan_tracks_at_once(r, t, tracks, observer); t <= tracks; ++t) scan_type1_track(r, t, observer);
  end_scan(r, saved_block);
}

void scan_type0_file(ScanRecords& r, ScanObserver* observer) {
  uint16_t saved_block = begin_scan(r);
  for (int s = 0; s <= 17; ++s) {
    TrackSummary& slot = r.summary.slots[s];
    slot.notes = 0;
    slot.events = 0;
    slot.program = NO_PROGRAM;
    slot.channel = NO_CHANNEL;
    slot.chunk_start = r.header.first_chunk_position;
    slot.data_start = wrapping_add(r.header.first_chunk_position, 8);
  }
  reset_track_accumulators(r.track);
  start_track_clock(r.meter);
  reset_meter_table(r.meter_table);
  if (observer != nullptr) observer->track_started(1);

  stream_seek(r.input, r.walk.next_chunk_position);
  r.walk.chunk_length = read_chunk_header(r.input);
  begin_track_events(r.event);
  int32_t chunk_end = chunk_end_of(r.header.first_chunk_position, r.walk.chunk_length);

  bool meter_behind = false;
  // A track that goes on has data left: the end of the file is asked once per event.
  bool goes_on = !stream_past_end(r.input);
  scan_type0_events(r, chunk_end, goes_on, meter_behind);

  if (meter_behind) {
    DescribeContext ctx = describe_context(r);
    catch_up_meter(ctx);
  }
  note_track_measures(r.walk, r.results, r.meter);
  r.walk.next_chunk_position = chunk_end_of(r.header.first_chunk_position, r.walk.chunk_length);
  end_scan(r, saved_block);
}

void scan_file(ScanRecords& r, ScanObserver* observer) {
  if (r.header.format == 0) {
    scan_type0_file(r, observer);
  } else {
    scan_type1_file(r, observer);
  }
}
