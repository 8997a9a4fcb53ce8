// What the merge and the split share: the priming of a source stream, the
// tracks they pass over and the guard that leaves nothing of a failed file
// behind.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/io_failure.h"
#include "convert/type_conversion.h"

// A source stream reads the track chunk at chunk_start from its first event.
void prime(SmfRecords& r, WriterState& w, uint8_t stream, int32_t chunk_start);
// Tracks a header announces beyond those read give the output nothing.
int32_t tracks_not_read(const SmfHeader& header, int32_t tracks_read);

// Runs a conversion's writing, through the file services and with the drum
// map given; on a failure nothing of the new file stays.
template <typename Write>
ConversionReport write_guarded(WriterState& w, OutputStream& output, const DrumChoice& drum, FileServices& files,
                               Write&& write) {
  reset_conversion_report(w);
  w.files = &files;
  w.drum_map = &drum.map;
  try {
    write();
  } catch (const IoFailure&) {
    files.abandon_created_files();
    output.file = NO_FILE;
    throw;
  }
  return w.report;
}

// A Type 2 source to a Type 1 file: merged, then split (merge_tracks.cpp).
ConversionReport write_type1_file_of_patterns(SmfRecords& r, WriterState& w, OutputStream& output,
                                              const DrumChoice& drum, FileServices& files, std::string_view output_file,
                                              int32_t scratch_memory);
