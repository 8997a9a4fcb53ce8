// One file's engine records owned together, for callers without the program
// (the command line's jobs, the tests): the scans, the printed listing and
// both conversions run on them through the two views at the end. The effects
// do nothing unless a caller wants to see them (a test counting them).
#pragma once

#include "analysis/file_scan.h"
#include "convert/type_conversion.h"
#include "setup/filters.h"

template <class Effects>
struct EngineRecordsWith {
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
  Effects effects;
  OutputStream output;
  WriterState writer;
  ScanRecords records{input, header,      event,   describe, summary, track,
                      meter, meter_table, results, walk,     filters, effects};
  ConversionRecords conversion{input,       event,   header,  describe, summary, track, meter,
                               meter_table, results, filters, effects,  output,  writer};

  EngineRecordsWith() = default;
  EngineRecordsWith(const EngineRecordsWith&) = delete;
  EngineRecordsWith& operator=(const EngineRecordsWith&) = delete;
};

using EngineRecords = EngineRecordsWith<NoEventEffects>;
