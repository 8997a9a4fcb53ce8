// What `korvane info` writes of a scanned file: aligned text or one JSON line.
#pragma once

#include <string>

#include "describe/summary.h"
#include "smf/smf_reader.h"
#include "smf/timing.h"

class CharsetDecoder;

// The records a scan has filled, as the summary screens read them.
struct ScannedFile {
  const std::string& path;
  const SmfHeader& header;
  const SummaryTable& summary;
  const FileResults& results;
  const FileTiming& timing;
};

// Seconds as minutes, seconds and hundredths: "4:12.05".
std::string minutes_text(double seconds);

std::string info_text(const ScannedFile& file, CharsetDecoder& decoder);
std::string info_json(const ScannedFile& file, CharsetDecoder& decoder);
// The line of a file that could not be read.
std::string info_failure_json(const std::string& path, const std::string& error);
