// What the merge and the split share: their copy contexts, the priming of a
// source stream, the tracks they pass over and the guard that leaves nothing of
// a failed file behind.
#pragma once

#include <cstdint>
#include <string_view>

#include "base/io_failure.h"
#include "convert/type_conversion.h"

CopyContext copy_context(ConversionRecords& r, FileServices& files, const DrumMap& drum_map, OutputStream& output);
// A source stream reads the track chunk at chunk_start from its first event.
void prime(CopyContext& copy, uint8_t stream, int32_t chunk_start);
// Tracks a header announces beyond those read give the output nothing.
int32_t tracks_not_read(const SmfHeader& header, int32_t tracks_read);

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

// A Type 2 source to a Type 1 file: merged, then split (merge_tracks.cpp).
void write_type1_file_of_patterns(ConversionRecords& r, const DrumChoice& drum, FileServices& files,
                                  std::string_view output_file, ConversionReport& report, int32_t scratch_memory);
