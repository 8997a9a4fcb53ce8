#include "convert/type_conversion.h"

#include <algorithm>
#include <vector>

#include "analysis/track_scan.h"
#include "base/io_failure.h"
#include "base/wrapping.h"

namespace {

constexpr uint8_t META_STREAM = 16;  // the Type 0 source's meta and system exclusive events
// The piece in which a scratch track is copied into the output.
constexpr int TRANSFER_SIZE = 1 << 16;

CopyContext copy_context(ConversionRecords& r, FileServices& files, const DrumMap& drum_map, OutputStream& output) {
  DescribeContext describe{r.input, r.event,   r.header,  r.meter,    r.meter_table, r.summary,
                           r.track, r.results, r.filters, r.describe, r.effects};
  return {r.input, r.event, r.header, r.writer, output, files, drum_map, describe};
}

// A source stream reads the track chunk at chunk_start from its first event.
void prime(CopyContext& copy, uint8_t stream, int32_t chunk_start) {
  copy.writer.cursors[stream].position = wrapping_add(chunk_start, 8);
  set_stream_end(copy, stream, chunk_start);
  prime_stream(copy, stream);
}

// Every output track ends on the last tick of the source's last measure.
void set_end_time(ConversionRecords& r) {
  uint32_t ticks = static_cast<uint32_t>(r.results.measure_count) * static_cast<uint32_t>(r.meter.ticks_per_measure);
  r.writer.end_time = static_cast<int32_t>(ticks);
}

// The merge's next track: a tree of the tracks' next times in which each node
// holds the earlier of its two children, so a track's new time costs a walk
// up the tree and not a look at every track. A key orders by time, then by
// track, with the finished tracks after every time.
class MergeOrder {
 public:
  explicit MergeOrder(int32_t tracks) {
    while (leaves_ < static_cast<size_t>(tracks) + 1) leaves_ *= 2;
    for (uint64_t& key : tree_) key = UINT64_MAX;
  }
  void update(int32_t track, const SourceCursor& cursor) {
    const uint64_t time = static_cast<uint32_t>(cursor.next_event_time) ^ 0x80000000u;  // signed order
    size_t node = leaves_ + static_cast<size_t>(track);
    uint64_t key = (cursor.finished ? FINISHED : time) << TRACK_BITS | static_cast<uint64_t>(track);
    tree_[node] = key;
    // The walk keeps the earliest so far in hand and reads only the siblings,
    // so no step waits for the one before it to be stored.
    for (; node > 1; node /= 2) {
      key = std::min(key, tree_[node ^ 1]);
      tree_[node / 2] = key;
    }
  }
  // The track of the earliest time, the lowest of equal ones; 0 when all are finished.
  int32_t earliest() const {
    const uint64_t best = tree_[1];
    return best >> TRACK_BITS >= FINISHED ? 0 : static_cast<int32_t>(best & TRACK_MASK);
  }

 private:
  static constexpr int TRACK_BITS = 7;
  static constexpr uint64_t TRACK_MASK = (uint64_t{1} << TRACK_BITS) - 1;
  static constexpr uint64_t FINISHED = uint64_t{1} << 32;
  static_assert(SUMMARY_SLOTS <= (1 << TRACK_BITS));
  size_t leaves_ = 1;
  uint64_t tree_[2 << TRACK_BITS];
};

// Tracks a header announces beyond those read give the output nothing.
int32_t tracks_not_read(const SmfHeader& header, int32_t tracks_read) {
  return header.track_count > tracks_read ? header.track_count - tracks_read : 0;
}

// Runs a conversion's writing; on a failure nothing of the new file stays.
template <typename Write>
void write_guarded(ConversionRecords& r, FileServices& files, ConversionReport& report, Write&& write) {
  reset_conversion_report(r.writer);
  try {
    write();
  } catch (const IoFailure&) {
    files.abandon_created_files();
    r.output.file = NO_FILE;
    throw;
  }
  report = r.writer.report;
}

}  // namespace

void prepare_conversion(ConversionRecords& r) {
  if (r.header.format == 0) r.input.block_size = INPUT_BLOCK_LARGE;
  WriterState& w = r.writer;
  for (int s = 0; s < SUMMARY_SLOTS; ++s) {
    TrackSummary& slot = r.summary.slots[s];
    slot.program = NO_PROGRAM;
    slot.channel = 0;
    w.cursors[s] = SourceCursor{};
    w.slot_channel[s] = 0;
  }
}

void write_type1_file(ConversionRecords& r, const DrumChoice& drum, FileServices& files, std::string_view output_file,
                      ConversionReport& report, int32_t scratch_memory) {
  // The source is read once: the meta track goes straight behind the header,
  // each other track to a scratch output of its own, copied behind it at the end.
  ScratchMemory memory(scratch_memory);
  std::vector<ScratchData> scratch_data(SPLIT_TRACK_LIMIT);
  std::vector<OutputStream> scratch;
  std::vector<CopyContext> contexts;
  scratch.reserve(SPLIT_TRACK_LIMIT);
  contexts.reserve(SPLIT_TRACK_LIMIT);
  try {
    write_guarded(r, files, report, [&] {
      CopyContext copy = copy_context(r, files, drum.map, r.output);
      prime(copy, META_STREAM, r.header.first_chunk_position);

      WriterState& w = r.writer;
      SplitTracks split;
      split.count = 1;
      for (uint8_t c = 0; c < 16; ++c) {
        split.track_of_channel[c] = NO_SPLIT_TRACK;
        TrackSummary& slot = r.summary.slots[c];
        if (slot.channel == NO_CHANNEL) continue;
        w.cursors[c].output_slot = static_cast<uint8_t>(split.count - 1);
        w.slot_channel[split.count - 1] = slot.channel & 0x0F;
        split.track_of_channel[c] = static_cast<int8_t>(split.count);
        ++split.count;
      }
      w.report.tracks_passed_over = tracks_not_read(r.header, 1);

      output_open(r.output, files, output_file);
      write_header_chunk(copy, 1, static_cast<int16_t>(split.count));
      contexts.push_back(copy);
      for (int t = 1; t < split.count; ++t) {
        scratch.emplace_back();
        output_open_scratch(scratch.back(), scratch_data[static_cast<size_t>(t)], memory);
        contexts.push_back(copy_context(r, files, drum.map, scratch.back()));
      }
      for (int t = 0; t < split.count; ++t) split.tracks[t] = &contexts[static_cast<size_t>(t)];
      set_end_time(r);
      w.drum_stream = drum.stream;
      split_stream(split, META_STREAM);

      std::vector<uint8_t> transfer(TRANSFER_SIZE);
      for (OutputStream& track : scratch) {
        output_append(r.output, track, files, transfer.data(), TRANSFER_SIZE);
        output_close(track, files);
      }
      output_close(r.output, files);
    });
  } catch (const IoFailure&) {
    for (ScratchData& data : scratch_data) discard_scratch(data, files);
    throw;
  }
}

void write_type0_file(ConversionRecords& r, const DrumChoice& drum, FileServices& files, std::string_view output_file,
                      ConversionReport& report) {
  write_guarded(r, files, report, [&] {
    const int32_t tracks = tracks_to_walk(r.header);
    CopyContext copy = copy_context(r, files, drum.map, r.output);
    for (int32_t t = 1; t <= tracks; ++t) prime(copy, static_cast<uint8_t>(t), r.summary.slots[t].chunk_start);

    // Track 1 always, with all its events; a further track with all its events
    // and a channel slot of its own when it holds music. A track without music
    // that holds song events (tempo, meter, words, setup) gives its meta and
    // system exclusive events alone and takes no slot, so the channels of the
    // other tracks stay as they are.
    WriterState& w = r.writer;
    uint8_t selection[SUMMARY_SLOTS] = {};
    int slot_count = 0;
    w.cursors[1].output_slot = 0;
    selection[1] = CHANNEL_FILTER_ALL;
    for (int32_t t = 2; t <= tracks; ++t) {
      TrackSummary& slot = r.summary.slots[t];
      if (track_holds_music(slot) && slot_count < SUMMARY_SLOTS) {
        w.cursors[t].output_slot = static_cast<uint8_t>(slot_count);
        w.slot_channel[slot_count] = slot.channel & 0x0F;
        ++slot_count;
        selection[t] = CHANNEL_FILTER_ALL;
      } else if (slot.holds_song_events) {
        selection[t] = CHANNEL_FILTER_MERGED_META;
        ++w.report.tracks_merged_for_song_events;
      } else {
        w.cursors[t].finished = true;
        ++w.report.tracks_passed_over;
      }
    }
    w.report.tracks_passed_over += tracks_not_read(r.header, tracks);

    output_open(r.output, files, output_file);
    write_header_chunk(copy, 0, 1);
    begin_track(copy);
    set_end_time(r);
    reset_track_output(copy);
    w.drum_stream = drum.stream;

    // At equal times the lowest track wins, so one tick's events of a track stay together.
    // Every copy moves its stream on in the file or finishes it, so the loop ends with the file.
    MergeOrder order(tracks);
    for (int32_t t = 1; t <= tracks; ++t) order.update(t, w.cursors[t]);
    for (;;) {
      const int32_t chosen = order.earliest();
      if (chosen == 0) break;
      // The lower tracks' times are later and the higher tracks' no earlier,
      // so the track chosen stays the earliest while its events keep this
      // time: the others need no look until then.
      copy_events_at_time(copy, static_cast<uint8_t>(chosen), selection[chosen]);
      order.update(chosen, w.cursors[chosen]);
    }
    end_track(copy);
    output_close(r.output, files);
  });
}
