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

    // Every copy moves its stream on in the file or finishes it, so the merge ends with the file.
    merge_streams(r, w, output, selection, tracks);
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
