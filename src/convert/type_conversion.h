// Both conversions without a screen: from a scanned source to a written file,
// with a report of what they wrote, changed and left out. convert_file runs a
// whole conversion of a file opened and given its defaults; the screen runs
// its steps apart, with its prompts between the scan and the writing:
// prepare_conversion, the scan of the source's format into the same records,
// then write_type1_file for a Type 0 source, write_type0_file for a Type 1
// source, either for a Type 2 source. Nothing the screen does between them
// changes a byte of the output. The merge (Type 1 to Type 0) is in
// merge_tracks.cpp, the split (Type 0 to Type 1) in split_channels.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/file_scan.h"
#include "convert/conversion_report.h"
#include "convert/event_writer.h"
#include "convert/output_stream.h"
#include "describe/smf_records.h"
#include "describe/summary.h"
#include "platform/file_services.h"
#include "setup/drum_map.h"
#include "setup/filters.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// No stream's notes go through the drum map.
constexpr int16_t NO_DRUM_STREAM = -1;

// The drum map and the source stream whose notes it renumbers: a channel 0 to
// 15 of a Type 0 source, a track from 1 of a Type 1 or 2 source. Any other value
// (NO_DRUM_STREAM, a track the output does not take) renumbers nothing.
struct DrumChoice {
  const DrumMap& map;
  int16_t stream = NO_DRUM_STREAM;
};

// Before the scan: clears the source streams and the summary's channels and
// programs, and gives a Type 0 source the large block its copy reads with.
void prepare_conversion(SmfRecords& source, WriterState& writer);

// A Type 0 source to a Type 1 file: one track for the meta and system
// exclusive events, then one per channel the scan found, in channel order,
// every track ending where the source's does. A Type 2 source is first made
// the Type 0 file of write_type0_file, in memory.
// The source is read once; each channel's track is written meanwhile to a
// scratch output of its own, in memory up to scratch_memory for all of them
// together and beyond it in scratch files (FileServices::open_scratch), copied
// into place at the end.
// output_file is the whole name, such as "SONG1.MID"; an existing file of that
// name is replaced once the new one is complete. A failure of the file
// services is thrown as an IoFailure, with nothing of the new file left behind.
ConversionReport write_type1_file(SmfRecords& source, WriterState& writer, OutputStream& output, const DrumChoice& drum,
                                  FileServices& files, std::string_view output_file,
                                  int32_t scratch_memory = SCRATCH_MEMORY_BOUND);
// A Type 1 source to a Type 0 file: track 1 and every track that holds music
// merged by time, and the meta and system exclusive events of the tracks that
// hold song events alone; every channel message stays on its own channel and
// the track ends with the latest of the source's. A Type 2 source's tracks
// are taken the same way, each starting where the one before it ends.
ConversionReport write_type0_file(SmfRecords& source, WriterState& writer, OutputStream& output, const DrumChoice& drum,
                                  FileServices& files, std::string_view output_file);
// The whole conversion to output_type (0 or 1) of a file opened and given its
// defaults (set_file_defaults): the conversion's start, the scan of the
// source's format (shown through the observer, when given), and the writing.
ConversionReport convert_file(SmfRecords& source, WriterState& writer, OutputStream& output, int output_type,
                              const DrumChoice& drum, FileServices& files, std::string_view output_file,
                              int32_t scratch_memory = SCRATCH_MEMORY_BOUND, ScanObserver* observer = nullptr);
