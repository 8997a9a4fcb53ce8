#include "convert/type_conversion.h"

#include "analysis/track_scan.h"
#include "base/io_failure.h"
#include "base/wrapping.h"

namespace {

constexpr uint8_t META_STREAM = 16;  // the Type 0 source's meta and system exclusive events

CopyContext copy_context(ConversionRecords& r, FileServices& files, const DrumMap& drum_map) {
  DescribeContext describe{r.input, r.event,   r.header,  r.meter,    r.meter_table, r.summary,
                           r.track, r.results, r.filters, r.describe, r.effects};
  return {r.input, r.event, r.header, r.writer, r.output, files, drum_map, describe};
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

void copy_stream(CopyContext& copy, uint8_t stream, uint8_t selection) {
  SourceCursor& cursor = copy.writer.cursors[stream];
  while (!cursor.finished) {
    copy.writer.current_time = cursor.next_event_time;
    copy_next_event(copy, stream, selection);
  }
}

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
                      ConversionReport& report) {
  write_guarded(r, files, report, [&] {
    CopyContext copy = copy_context(r, files, drum.map);
    for (uint8_t s = 0; s <= META_STREAM; ++s) prime(copy, s, r.header.first_chunk_position);

    WriterState& w = r.writer;
    int16_t track_count = 1;
    for (uint8_t c = 0; c < 16; ++c) {
      TrackSummary& slot = r.summary.slots[c];
      if (slot.channel == NO_CHANNEL) {
        w.cursors[c].finished = true;
        continue;
      }
      w.cursors[c].output_slot = static_cast<uint8_t>(track_count - 1);
      w.slot_channel[track_count - 1] = slot.channel & 0x0F;
      ++track_count;
    }
    w.report.tracks_passed_over = tracks_not_read(r.header, 1);

    output_open(r.output, files, output_file);
    write_header_chunk(copy, 1, track_count);
    set_end_time(r);
    w.drum_stream = drum.stream;

    reset_track_output(copy);
    w.current_stream = 0;
    begin_track(copy);
    copy_stream(copy, META_STREAM, CHANNEL_FILTER_META);
    end_track(copy);

    for (uint8_t c = 0; c < 16; ++c) {
      if (r.summary.slots[c].channel == NO_CHANNEL) continue;
      reset_track_output(copy);
      w.current_stream = c;
      begin_track(copy);
      copy_stream(copy, c, c);
      end_track(copy);
    }
    output_close(r.output, files);
  });
}

void write_type0_file(ConversionRecords& r, const DrumChoice& drum, FileServices& files, std::string_view output_file,
                      ConversionReport& report) {
  write_guarded(r, files, report, [&] {
    const int32_t tracks = tracks_to_walk(r.header);
    CopyContext copy = copy_context(r, files, drum.map);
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
    for (;;) {
      int32_t chosen = 0;
      int32_t earliest = 0;
      for (int32_t t = 1; t <= tracks; ++t) {
        const SourceCursor& cursor = w.cursors[t];
        if (cursor.finished) continue;
        if (chosen == 0 || cursor.next_event_time < earliest) {
          chosen = t;
          earliest = cursor.next_event_time;
        }
      }
      if (chosen == 0) break;
      w.current_time = earliest;
      w.current_stream = static_cast<uint8_t>(chosen);
      copy_next_event(copy, static_cast<uint8_t>(chosen), selection[chosen]);
    }
    end_track(copy);
    output_close(r.output, files);
  });
}
