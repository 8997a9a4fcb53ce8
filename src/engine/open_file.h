// One open Standard MIDI File and everything done with it: opened, scanned
// for its summary, listed, converted to the other type, checked and repaired.
// The program holds one and each command-line job holds its own, reused from
// file to file; the functions below it take the records they work on.
//
//   OpenFile file;
//   if (file.open(files, "SONG.MID", failure) == SmfOpening::Opened) {
//     ConversionReport report = file.convert(0, DrumChoice{map}, files, "SONG0.MID");
//     check_io(file.close(files));
//   }
#pragma once

#include <string_view>

#include "analysis/file_scan.h"
#include "base/io_failure.h"
#include "base/text.h"
#include "convert/conversion_report.h"
#include "convert/event_writer.h"
#include "convert/output_stream.h"
#include "convert/type_conversion.h"
#include "describe/smf_records.h"
#include "platform/file_services.h"
#include "printout/printed_listing.h"
#include "repair/smf_repair.h"
#include "smf/smf_file.h"

class OpenFile : public SmfRecords {
 public:
  // The effects are told of what the screens show as events pass; without
  // them nothing is shown.
  OpenFile();
  explicit OpenFile(EventEffects& event_effects);

  // Opens name as a Standard MIDI File (stream_open_smf). Every record starts
  // afresh first, as for a program just started, but for the room of the
  // file's bytes; a file opened gets its defaults (set_file_defaults). A
  // failure of the file services is left in failure.
  SmfOpening open(FileServices& files, std::string_view name, IoFailure& failure, HeaderShortfall* shortfall = nullptr);
  // Reads the whole of name into memory, whatever it holds, for check and
  // repair; no file stays open.
  IoFailure read_whole(FileServices& files, std::string_view name);
  // Takes bytes in memory as the open file; false when its header fails the check.
  bool take_bytes(const uint8_t* bytes, size_t length);
  IoFailure close(FileServices& files);

  // The scan the summary and the listing start from, in the large block.
  void scan(ScanObserver* observer = nullptr);
  // The printed listing of the scanned file, under the name its header line shows (such as "SONG").
  void list(const Text& file_name, ListingOutput& out);

  // A conversion in two steps, for the screen's prompts between them: its
  // start and the scan, then the writing to output_type (0 or 1).
  void scan_for_conversion(ScanObserver* observer = nullptr);
  ConversionReport write_conversion(int output_type, const DrumChoice& drum, FileServices& files,
                                    std::string_view output_file);
  // Both steps at once.
  ConversionReport convert(int output_type, const DrumChoice& drum, FileServices& files, std::string_view output_file);

  // What is wrong with the bytes read by read_whole, and a repaired file of them.
  CheckResult check() const;
  RepairResult repair(const RepairOptions& options) const;

  OutputStream output;
  WriterState writer;

 private:
  void start_afresh();
};
