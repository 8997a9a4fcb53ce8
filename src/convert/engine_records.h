// One file's engine records owned together, for callers without the program
// (the command line's jobs, the tests): the scans, the printed listing and
// both conversions run on them through the two views at the end.
#pragma once

#include "analysis/file_scan.h"
#include "convert/type_conversion.h"
#include "setup/filters.h"

struct EngineRecords {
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
  OutputStream output;
  WriterState writer;
  ScanRecords records{input, header,      event,   describe, summary, track,
                      meter, meter_table, results, walk,     filters, effects};
  ConversionRecords conversion{input,       event,   header,  describe, summary, track, meter,
                               meter_table, results, filters, effects,  output,  writer};

  EngineRecords() = default;
  EngineRecords(const EngineRecords&) = delete;
  EngineRecords& operator=(const EngineRecords&) = delete;
};
