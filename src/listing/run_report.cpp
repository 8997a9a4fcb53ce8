/*
 * Records the outcomes of an automatic run in the order they are noted, and lists their source
 * names one to a line.
 */
#include "listing/run_report.h"

void record_run_outcome(RunReport& report, const Text& source, RunOutcome outcome, const Text& output,
                        uint8_t output_type) {
  // A full report drops the entry but still counts it, on top of the files build_file_list had no
  // room for.
  if (report.count >= RUN_REPORT_CAPACITY) {
    ++report.not_reached;
    return;
  }
  RunReportEntry& entry = report.entries[report.count++];
  entry.source = source;
  entry.output = output;
  entry.output_type = output_type;
  entry.outcome = outcome;
}

std::string run_report_text(const RunReport& report) {
  // Placeholder text until the report's wording lands; the record is complete.
  std::string text;
  for (int32_t i = 0; i < report.count; ++i) {
    text += std::string(report.entries[i].source.view());
    text += '\n';
  }
  return text;
}
