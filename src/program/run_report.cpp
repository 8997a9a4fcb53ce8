/*
 * Collects what became of each file in a run and turns it into text. Entries go into a fixed array
 * in call order; run_report_text walks them once, counting the converted ones, and takes the rest
 * as passed over.
 */
#include "program/run_report.h"

#include "base/quoting.h"
#include "program/file_records.h"

namespace {

const char* passed_over_reason(RunOutcome outcome) {
  switch (outcome) {
    case RunOutcome::NotStandardMidiFile:
      return "not a Standard MIDI File";
    case RunOutcome::TooLarge:
      return "2 GiB or more";
    case RunOutcome::SameNameAsSource:
      return "same name as the source file";
    case RunOutcome::TooManyTracks:
      return "more than 32767 tracks";
    case RunOutcome::NotConvertible:
      return "neither Type 0, 1 nor 2";
    case RunOutcome::LeftByUser:
      return "left with Esc";
    case RunOutcome::ChangedWhileRead:
      return "changed while it was read";
    // run_report_text gives these three a wording of their own before it would ask here. They are
    // listed so that the switch names every outcome.
    case RunOutcome::OutputNotReplaced:
    case RunOutcome::KeptExistingFile:
    case RunOutcome::Converted:
      break;
  }
  return "";
}

std::string files_text(int32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

}  // namespace

void record_run_outcome(RunReport& report, const Text& source, RunOutcome outcome, const Text& output,
                        uint8_t output_type, PathKind output_kind) {
  // A full array takes no more entries: the file is only counted, and its name and outcome are
  // lost.
  if (report.count >= RUN_REPORT_CAPACITY) {
    ++report.not_reached;
    return;
  }
  RunReportEntry& entry = report.entries[report.count++];
  entry.source = source;
  entry.output = output;
  entry.output_type = output_type;
  entry.outcome = outcome;
  entry.output_kind = output_kind;
}

std::string run_report_text(const RunReport& report) {
  std::string text;
  int32_t converted = 0;
  for (int32_t i = 0; i < report.count; ++i) {
    const RunReportEntry& entry = report.entries[i];
    text += shown_name(entry.source.view());
    if (entry.outcome == RunOutcome::Converted) {
      ++converted;
      text += ": converted to " + shown_name(entry.output.view()) + " (Type " + std::to_string(entry.output_type) + ")";
    } else if (entry.outcome == RunOutcome::KeptExistingFile) {
      text += ": passed over: an existing " + shown_name(entry.output.view()) + " was kept";
    } else if (entry.outcome == RunOutcome::OutputNotReplaced) {
      text += ": passed over: " + shown_name(entry.output.view()) + " is " + path_kind_text(entry.output_kind) +
              ", never replaced";
    } else {
      // A new outcome lands here, so it needs a reason in passed_over_reason, or the line ends
      // after the colon.
      text += std::string(": passed over: ") + passed_over_reason(entry.outcome);
    }
    text += '\n';
  }
  text += files_text(report.count) + ": " + std::to_string(converted) + " converted, " +
          std::to_string(report.count - converted) + " passed over\n";
  // The limit printed is the file list's, while entries stop at RUN_REPORT_CAPACITY. Both are 999
  // and have to change together.
  if (report.not_reached > 0)
    text += files_text(report.not_reached) + " not reached (the list holds the first " +
            std::to_string(FILE_LIST_CAPACITY) + ")\n";
  return text;
}
