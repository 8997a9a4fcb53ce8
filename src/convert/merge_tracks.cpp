// Type 1 (and Type 2) to Type 0: the source's tracks merged by time into one.
#include <algorithm>
#include <memory>
#include <vector>

#include "analysis/track_scan.h"
#include "base/wrapping.h"
#include "convert/conversion_steps.h"
#include "convert/type_conversion.h"

namespace {

// The records of a Type 2 source's patterns merged in memory, split as a Type 0 file.
struct MergedPatterns {
  explicit MergedPatterns(EventEffects& effects) : records(effects) {}
  SmfRecords records;
  WriterState writer;
  OutputStream output;
};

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

// The tracks of a Type 1 or Type 2 source merged into the one track of a
// Type 0 file, on the output that open_output opens; it stays open.
template <typename OpenOutput>
void merge_tracks(SmfRecords& r, WriterState& w, OutputStream& output, const DrumChoice& drum,
                  OpenOutput&& open_output) {
  {
    const int32_t tracks = tracks_to_walk(r.header);
    for (int32_t t = 1; t <= tracks; ++t) prime(r, w, static_cast<uint8_t>(t), r.summary.slots[t].chunk_start);

    // Track 1 always, with all its events; a further track with all its events
    // when it holds music. A track without music that holds song events
    // (tempo, meter, words, setup) gives its meta and system exclusive events alone.
    uint8_t selection[SUMMARY_SLOTS] = {};
    selection[1] = CHANNEL_FILTER_ALL;
    for (int32_t t = 2; t <= tracks; ++t) {
      TrackSummary& slot = r.summary.slots[t];
      if (track_holds_music(slot)) {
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
    int32_t streams_read = 0;
    for (int32_t t = 1; t <= tracks; ++t) streams_read += w.cursors[t].finished ? 0 : 1;

    // The tracks of a Type 1 file play together and the output ends with the
    // longest; the patterns of a Type 2 file play one after another, each
    // starting where the one before it ends.
    int32_t end = 0;
    for (int32_t t = 1; t <= tracks; ++t) {
      const int32_t track_end = r.summary.slots[t].end_tick;
      if (r.header.format == 2) {
        w.cursors[t].next_event_time = wrapping_add(w.cursors[t].next_event_time, end);
        end = wrapping_add(end, track_end);
      } else if (track_end > end) {
        end = track_end;
      }
    }

    open_output();
    write_header_chunk(w, output, 0, 1, r.header.division);
    begin_track(w, output);
    reset_track_output(r, w);
    w.end_time = end;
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
      copy_events_at_time(r, w, output, static_cast<uint8_t>(chosen), selection[chosen]);
      order.update(chosen, w.cursors[chosen]);
    }
    w.report.ends_of_track_added = streams_read - w.ends_of_track_read;
    end_track(w, output);
  }
}

}  // namespace

// A Type 2 source: its patterns one after another as a Type 0 file in
// memory, which is then split by channel as any Type 0 file is. The report
// is the merge's, with what the split wrote.
ConversionReport write_type1_file_of_patterns(SmfRecords& r, WriterState& w, OutputStream& output,
                                              const DrumChoice& drum, FileServices& files, std::string_view output_file,
                                              int32_t scratch_memory) {
  std::vector<uint8_t> merged;
  ConversionReport report;
  {
    ScratchMemory memory(scratch_memory);
    ScratchData data;
    try {
      report = write_guarded(w, output, drum, files, [&] {
        merge_tracks(r, w, output, drum, [&] { output_open_scratch(output, data, memory); });
        output_scratch_bytes(output, files, merged);
        output_close(output, files);
      });
    } catch (const IoFailure&) {
      discard_scratch(data, files);
      throw;
    }
  }

  // Everything the filters and the drum map left passes the split unchanged;
  // the merged file echoes nothing of its own.
  NoEventEffects no_effects;
  auto type0 = std::make_unique<MergedPatterns>(no_effects);
  SmfRecords& m = type0->records;
  stream_take_bytes(m.input, merged.data(), merged.size());
  read_smf_header(m.input, m.header);
  set_file_defaults(m.summary, m.walk, m.meter, m.results, m.header);
  for (int k = 1; k <= CATEGORY_COUNT; ++k) m.filters.allowed[k] = true;
  const ConversionReport split =
      convert_file(m, type0->writer, type0->output, 1, DrumChoice{drum.map}, files, output_file, scratch_memory);
  report.tracks_written = split.tracks_written;
  report.events_written = split.events_written;
  for (int k = 1; k <= CATEGORY_COUNT; ++k) report.filtered_out[k] += split.filtered_out[k];
  w.report = report;
  return report;
}

ConversionReport write_type0_file(SmfRecords& r, WriterState& w, OutputStream& output, const DrumChoice& drum,
                                  FileServices& files, std::string_view output_file) {
  return write_guarded(w, output, drum, files, [&] {
    merge_tracks(r, w, output, drum, [&] { output_open(output, files, output_file); });
    output_close(output, files);
  });
}
