// The steps both conversions share, the preparation before the scan and the
// whole conversion.
#include "convert/type_conversion.h"

#include "analysis/file_scan.h"
#include "base/wrapping.h"
#include "convert/conversion_steps.h"

// A source stream reads the track chunk at chunk_start from its first event.
void prime(SmfRecords& r, WriterState& w, uint8_t stream, int32_t chunk_start) {
  w.cursors[stream].position = wrapping_add(chunk_start, 8);
  set_stream_end(r, w, stream, chunk_start);
  prime_stream(r, w, stream);
}

// Tracks a header announces beyond those read give the output nothing.
int32_t tracks_not_read(const SmfHeader& header, int32_t tracks_read) {
  return header.track_count > tracks_read ? header.track_count - tracks_read : 0;
}

void prepare_conversion(SmfRecords& r, WriterState& w) {
  if (r.header.format == 0) r.input.block_size = INPUT_BLOCK_LARGE;
  for (int s = 0; s < SUMMARY_SLOTS; ++s) {
    TrackSummary& slot = r.summary.slots[s];
    slot.program = NO_PROGRAM;
    slot.channel = 0;
    w.cursors[s] = SourceCursor{};
  }
}

ConversionReport convert_file(SmfRecords& r, WriterState& w, OutputStream& output, int output_type,
                              const DrumChoice& drum, FileServices& files, std::string_view output_file,
                              int32_t scratch_memory, ScanObserver* observer) {
  r.results.measure_count = 0;
  prepare_conversion(r, w);
  scan_file(r, observer);
  if (output_type == 1) return write_type1_file(r, w, output, drum, files, output_file, scratch_memory);
  return write_type0_file(r, w, output, drum, files, output_file);
}
