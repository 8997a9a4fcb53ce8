// Type 0 to Type 1: the source's channels split into a track each.
#include <vector>

#include "convert/conversion_steps.h"
#include "convert/type_conversion.h"

namespace {

constexpr uint8_t META_STREAM = 16;  // the Type 0 source's meta and system exclusive events

}  // namespace

ConversionReport write_type1_file(SmfRecords& r, WriterState& w, OutputStream& output, const DrumChoice& drum,
                                  FileServices& files, std::string_view output_file, int32_t scratch_memory) {
  if (r.header.format == 2) return write_type1_file_of_patterns(r, w, output, drum, files, output_file, scratch_memory);
  // The source is read once: the meta track goes straight behind the header,
  // each other track to a scratch output of its own, copied behind it at the end.
  ScratchMemory memory(scratch_memory);
  std::vector<ScratchData> scratch_data(SPLIT_TRACK_LIMIT);
  std::vector<OutputStream> scratch;
  scratch.reserve(SPLIT_TRACK_LIMIT);
  try {
    return write_guarded(w, output, drum, files, [&] {
      prime(r, w, META_STREAM, r.header.first_chunk_position);

      SplitTracks split;
      split.count = 1;
      for (uint8_t c = 0; c < 16; ++c) {
        split.track_of_channel[c] = NO_SPLIT_TRACK;
        TrackSummary& slot = r.summary.slots[c];
        if (slot.channel == NO_CHANNEL) continue;
        split.track_of_channel[c] = static_cast<int8_t>(split.count);
        ++split.count;
      }
      w.report.tracks_passed_over = tracks_not_read(r.header, 1);

      output_open(output, files, output_file);
      write_header_chunk(w, output, 1, static_cast<int16_t>(split.count), r.header.division);
      split.outputs[0] = &output;
      for (int t = 1; t < split.count; ++t) {
        scratch.emplace_back();
        output_open_scratch(scratch.back(), scratch_data[static_cast<size_t>(t)], memory);
        split.outputs[t] = &scratch.back();
      }
      w.drum_stream = drum.stream;
      split_stream(r, w, split, META_STREAM);
      if (w.ends_of_track_read == 0) w.report.ends_of_track_added = 1;

      for (OutputStream& track : scratch) {
        output_append(output, track, files);
        output_close(track, files);
      }
      output_close(output, files);
    });
  } catch (const IoFailure&) {
    for (ScratchData& data : scratch_data) discard_scratch(data, files);
    throw;
  }
}
