// Both conversions without a screen: from a scanned source to a written file,
// with a report of what they wrote, changed and left out.
//
// The whole call sequence from an opened file on, as the screen runs it:
//   1. stream_open_smf (smf/smf_file.h) opens the source and reads its header;
//      then set_file_defaults (describe/summary.h) and results.first_tempo = 0,
//      as the file list does for a file it hands on;
//   2. results.measure_count = 0, then prepare_conversion;
//   3. the scan of the source's format, into the same records: the Type 0 scan
//      for format 0, the Type 1 scan for formats 1 and 2 (the screen runs
//      scan_type0 and scan_type1 of screens/scans.h; without a screen, their
//      engine functions);
//   4. write_type1_file for a Type 0 source, write_type0_file for a Type 1
//      source, either for a Type 2 source; the output is complete and closed
//      on return;
//   5. stream_close.
// Nothing else the screen does between these steps (its prompts and texts)
// changes a byte of the output.
//
// ConversionReport is declared in convert/conversion_report.h, included here.
// Beyond the two writing functions the sequence needs prepare_conversion, the
// records as one struct (ConversionRecords) and the drum setting (DrumChoice).
// The merge (Type 1 to Type 0) is in merge_tracks.cpp, the split (Type 0 to
// Type 1) in split_channels.cpp.
#pragma once

#include <cstdint>
#include <string_view>

#include "convert/conversion_report.h"
#include "convert/event_writer.h"
#include "convert/output_stream.h"
#include "describe/describe_context.h"
#include "describe/summary.h"
#include "platform/file_services.h"
#include "setup/drum_map.h"
#include "setup/filters.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// The records a conversion reads and fills: those of the scan before it, the
// output and the writer's state. The effects are told of every meta event
// copied (the screen shows a line for each; a caller without a screen passes
// effects that do nothing).
struct ConversionRecords {
  InputStream& input;
  CurrentEvent& event;
  const SmfHeader& header;
  DescribeState& describe;
  SummaryTable& summary;
  TrackAccumulators& track;
  MeterState& meter;
  MeterTable& meter_table;
  FileResults& results;
  const FilterSet& filters;
  EventEffects& effects;
  OutputStream& output;
  WriterState& writer;
};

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
void prepare_conversion(ConversionRecords& records);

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
void write_type1_file(ConversionRecords& records, const DrumChoice& drum, FileServices& files,
                      std::string_view output_file, ConversionReport& report,
                      int32_t scratch_memory = SCRATCH_MEMORY_BOUND);
// A Type 1 source to a Type 0 file: track 1 and every track that holds music
// merged by time, and the meta and system exclusive events of the tracks that
// hold song events alone; every channel message stays on its own channel and
// the track ends with the latest of the source's. A Type 2 source's tracks
// are taken the same way, each starting where the one before it ends.
void write_type0_file(ConversionRecords& records, const DrumChoice& drum, FileServices& files,
                      std::string_view output_file, ConversionReport& report);
