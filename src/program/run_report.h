// What an automatic run did with each file: converted, or passed over and why.
// Written to standard error once the terminal is given back.
#pragma once

#include <cstdint>
#include <string>

#include "base/text.h"
#include "platform/file_services.h"

constexpr int RUN_REPORT_CAPACITY = 999;

enum class RunOutcome : uint8_t {
  Converted,
  NotStandardMidiFile,  // failed the header check
  TooLarge,             // 2 GiB or more
  KeptExistingFile,     // the output name was taken and the user kept the old file
  SameNameAsSource,     // the output name is the source's own
  NotConvertible,       // a format other than 0, 1 and 2
  TooManyTracks,        // a header announcing more than 32767 tracks
  LeftByUser,           // Esc at the output name
  ChangedWhileRead,     // another program shortened or lengthened it meanwhile
  OutputNotReplaced,    // the output name is taken by what is never replaced (a link, a FIFO, the source)
};

struct RunReportEntry {
  Text source;  // the name as the file list shows it, with ".MID"
  Text output;  // the output's name, with ".MID", when converted
  uint8_t output_type = 0;
  RunOutcome outcome = RunOutcome::Converted;
  PathKind output_kind = PathKind::Missing;  // what stands at the output name, when it is not replaced
};

struct RunReport {
  RunReportEntry entries[RUN_REPORT_CAPACITY];
  int32_t count = 0;
  int32_t not_reached = 0;  // files of the folder beyond the file list
};

// Adds one file's outcome; entries past the capacity are counted as not reached.
void record_run_outcome(RunReport& report, const Text& source, RunOutcome outcome, const Text& output = Text(),
                        uint8_t output_type = 0, PathKind output_kind = PathKind::Missing);
// The report's text: one line per file, then the totals.
std::string run_report_text(const RunReport& report);
