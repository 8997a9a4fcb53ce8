// The steps both conversions share, and the preparation before the scan.
#include "convert/type_conversion.h"

#include "base/wrapping.h"
#include "convert/conversion_steps.h"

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

// Tracks a header announces beyond those read give the output nothing.
int32_t tracks_not_read(const SmfHeader& header, int32_t tracks_read) {
  return header.track_count > tracks_read ? header.track_count - tracks_read : 0;
}

void prepare_conversion(ConversionRecords& r) {
  if (r.header.format == 0) r.input.block_size = INPUT_BLOCK_LARGE;
  WriterState& w = r.writer;
  for (int s = 0; s < SUMMARY_SLOTS; ++s) {
    TrackSummary& slot = r.summary.slots[s];
    slot.program = NO_PROGRAM;
    slot.channel = 0;
    w.cursors[s] = SourceCursor{};
  }
}
