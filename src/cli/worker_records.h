// The engine records of one job, owned together, and the steps every command
// takes on a file with them.
#pragma once

#include <string>

#include "analysis/file_scan.h"
#include "platform/charset.h"
#include "platform/path_files.h"
#include "setup/filters.h"

struct WorkerRecords {
  explicit WorkerRecords(const FilterSet& run_filters) : filters(run_filters) {}

  PathFileServices files;
  CharsetDecoder decoder;

  InputStream input;
  SmfHeader header;
  CurrentEvent event;
  DescribeState describe;
  SummaryTable summary;
  TrackAccumulators track;
  MeterState meter;
  MeterTable meter_table;
  FileResults results;
  TrackWalk walk;
  FilterSet filters;
  NoEventEffects effects;
  ScanRecords records{input, header,      event,   describe, summary, track,
                      meter, meter_table, results, walk,     filters, effects};

  // Opens path as a Standard MIDI File of Type 0 or 1 with its defaults set; empty, or why not.
  std::string open(const std::string& path);
  void close();
  // The scan the summary and the conversions start from.
  void scan();

 private:
  void start_file();
};
