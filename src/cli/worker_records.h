// What one job works with: its open file, reused from file to file, the file
// services it opens files through and the decoder of the files' texts.
#pragma once

#include <string>

#include "engine/open_file.h"
#include "platform/charset.h"
#include "platform/path_files.h"
#include "setup/filters.h"

struct WorkerRecords {
  explicit WorkerRecords(const FilterSet& run_filters) { file.filters = run_filters; }

  OpenFile file;
  PathFileServices files;
  CharsetDecoder decoder;

  // Opens path as a Standard MIDI File of Type 0, 1 or 2 with its defaults set; empty, or why not.
  std::string open(const std::string& path);
  void close();
};
