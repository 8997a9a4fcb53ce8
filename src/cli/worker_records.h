// The engine records of one job, owned together, and the steps every command
// takes on a file with them.
#pragma once

#include <string>

#include "convert/engine_records.h"
#include "platform/charset.h"
#include "platform/path_files.h"
#include "setup/filters.h"

struct WorkerRecords : EngineRecords {
  explicit WorkerRecords(const FilterSet& run_filters) { filters = run_filters; }

  PathFileServices files;
  CharsetDecoder decoder;

  // Opens path as a Standard MIDI File of Type 0, 1 or 2 with its defaults set; empty, or why not.
  std::string open(const std::string& path);
  void close();
  // The scan the summary starts from.
  void scan();
  // The conversion's own start and its scan, then the output written to
  // output_path; a failure of the files is thrown, with nothing of the output left.
  void convert(const DrumChoice& drum, const std::string& output_path, int output_type, ConversionReport& report);

 private:
  void start_file();
};
