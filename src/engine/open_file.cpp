/*
 * Keeps one file's records together and hands them, as *this, to the routines that scan, list,
 * convert, check and repair. Each way of loading first resets the records. Both open and
 * take_bytes then read a header and set the defaults that scanning and converting start from,
 * while read_whole only loads bytes, which is enough for check and repair. A listing comes after a
 * scan.
 */
#include "engine/open_file.h"

#include <span>

#include "describe/summary.h"
#include "smf/input_stream.h"

namespace {

// Effects that show nothing, for every file opened without a screen.
EventEffects& no_event_effects() {
  // Built on the first call and shared by every OpenFile made without effects; it holds no state,
  // so sharing is harmless.
  static NoEventEffects none;
  return none;
}

}  // namespace

OpenFile::OpenFile() : SmfRecords(no_event_effects()) {}

OpenFile::OpenFile(EventEffects& event_effects) : SmfRecords(event_effects) {}

// The filters and effects are not reset, so they carry over from file to file.
void OpenFile::start_afresh() {
  // Moved out before input is replaced and put back emptied, so the image object outlives the
  // reset.
  FileImage image = std::move(input.image);
  image.clear();
  // Saved because the fresh OutputStream would otherwise bring back its default capacity.
  const uint16_t output_capacity = output.capacity;
  input = InputStream{};
  input.image = std::move(image);
  header = SmfHeader{};
  event = CurrentEvent{};
  summary = SummaryTable{};
  track = TrackAccumulators{};
  meter = Meter{};
  results = FileResults{};
  walk = TrackWalk{};
  output = OutputStream{};
  output.capacity = output_capacity;
  writer = WriterState{};
}

SmfOpening OpenFile::open(FileServices& files, std::string_view name, IoFailure& failure, HeaderShortfall* shortfall) {
  start_afresh();
  SmfOpening opening = stream_open_smf(input, header, files, name, failure, shortfall);
  // The defaults derive from the header's division and first chunk position, so they wait for a
  // header that was accepted.
  if (!failed(failure) && opening == SmfOpening::Opened) set_file_defaults(summary, walk, meter, results, header);
  return opening;
}

IoFailure OpenFile::read_whole(FileServices& files, std::string_view name) {
  start_afresh();
  IoFailure failure = stream_open(input, files, name);
  // The bytes stay in memory; the file is done with.
  const FileHandle handle = input.file;
  // Cleared before closing, so input never keeps a handle already given up, even when the close
  // fails.
  input.file = NO_FILE;
  if (handle != NO_FILE) {
    // A failure from reading outranks one from closing.
    if (int error = files.close(handle); error != 0 && !failed(failure)) failure = {error, "closing the file"};
  }
  return failure;
}

bool OpenFile::take_bytes(const uint8_t* bytes, size_t length) {
  start_afresh();
  stream_take_bytes(input, bytes, length);
  // On false the bytes stay in input, but the defaults are not set.
  if (!read_smf_header(input, header)) return false;
  set_file_defaults(summary, walk, meter, results, header);
  return true;
}

IoFailure OpenFile::close(FileServices& files) { return stream_close(input, files); }

void OpenFile::scan(ScanObserver* observer) {
  // end_listed_track only ever raises this count, so each pass starts it from zero.
  results.measure_count = 0;
  input.block_size = INPUT_BLOCK_LARGE;
  scan_file(*this, observer);
}

void OpenFile::list(const Text& file_name, ListingOutput& out) { write_listing_of_scanned_file(*this, file_name, out); }

void OpenFile::scan_for_conversion(ScanObserver* observer) {
  results.measure_count = 0;
  prepare_conversion(*this, writer);
  scan_file(*this, observer);
}

ConversionReport OpenFile::write_conversion(int output_type, const DrumChoice& drum, FileServices& files,
                                            std::string_view output_file) {
  // Any type other than 1 is written as Type 0.
  if (output_type == 1) return write_type1_file(*this, writer, output, drum, files, output_file);
  return write_type0_file(*this, writer, output, drum, files, output_file);
}

ConversionReport OpenFile::convert(int output_type, const DrumChoice& drum, FileServices& files,
                                   std::string_view output_file) {
  return convert_file(*this, writer, output, output_type, drum, files, output_file);
}

CheckResult OpenFile::check() const {
  return check_smf(std::span<const uint8_t>(input.bytes, static_cast<size_t>(input.file_size)));
}

RepairResult OpenFile::repair(const RepairOptions& options) const {
  return repair_smf(std::span<const uint8_t>(input.bytes, static_cast<size_t>(input.file_size)), options);
}
