#include "cli/file_worker.h"

#include <cerrno>
#include <cstring>

#include "analysis/file_scan.h"
#include "base/io_failure.h"
#include "base/quoting.h"
#include "cli/commands.h"
#include "cli/convert_report.h"
#include "cli/info_report.h"
#include "cli/worker_records.h"
#include "describe/printed_listing.h"
#include "platform/charset.h"
#include "platform/path_files.h"
#include "smf/smf_file.h"
#include "smf/timing.h"

namespace {

constexpr size_t LISTING_BUFFER = 1 << 21;

std::string failure_reason(const IoFailure& failure) {
  return std::string(failure.what) + ": " + std::strerror(failure.error_number);
}

// A failure of the output names the output, a failure of the source is said of the source.
std::string output_failure_reason(const IoFailure& failure, const std::string& output) {
  if (failure.error_number == EEXIST) return shown_name(output) + " exists (--force replaces it)";
  if (!std::string_view(failure.what).ends_with("the output file")) return failure_reason(failure);
  return std::string(failure.what) + " " + shown_name(output) + ": " + std::strerror(failure.error_number);
}

// The name the listing's header line shows: the base name without its
// extension, in upper case, as the file list shows a name.
Text listing_file_name(const std::string& path) {
  std::string name = name_of_path(path);
  size_t dot = name.rfind('.');
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text(name);
}

// The listing as the printer gets it, gathered into large writes: UTF-8 text
// through the decoder, or the bytes unchanged. Lines of the listing's own
// words, the same in either, are written in place. A failed write ends the
// listing.
class SinkListingOutput final : public ListingOutput {
 public:
  SinkListingOutput(ByteSink& sink, CharsetDecoder& decoder, bool raw)
      : sink_(sink), decoder_(decoder), raw_(raw), bytes_(LISTING_ROOM, '\0') {}
  void write(std::string_view text) override {
    if (raw_) {
      add(text);
      return;
    }
    decoded_.clear();
    decoder_.append_utf8(text, decoded_);
    add(decoded_);
  }
  void line_end() override { add("\n"); }
  void form_feed() override { add("\f"); }
  LineRoom plain_lines_room() override {
    if (used_ >= LISTING_BUFFER) flush();
    return {bytes_.data() + used_, bytes_.data() + bytes_.size()};
  }
  void plain_lines_written(const char* end) override { used_ = static_cast<size_t>(end - bytes_.data()); }
  bool stop_requested() override { return error_ != 0; }
  int finish() {
    flush();
    return error_;
  }

 private:
  // Room for a full buffer and the lines or text that fill it past LISTING_BUFFER.
  static constexpr size_t LISTING_ROOM = LISTING_BUFFER + 4096;
  void add(std::string_view text) {
    if (text.size() > bytes_.size() - used_) flush();
    if (text.size() > bytes_.size()) {
      if (error_ == 0) error_ = sink_.write(text);
      return;
    }
    std::memcpy(bytes_.data() + used_, text.data(), text.size());
    used_ += text.size();
    if (used_ >= LISTING_BUFFER) flush();
  }
  void flush() {
    if (error_ == 0 && used_ > 0) error_ = sink_.write(std::string_view(bytes_.data(), used_));
    used_ = 0;
  }
  ByteSink& sink_;
  CharsetDecoder& decoder_;
  bool raw_;
  std::string bytes_;  // the buffer, used_ bytes of it filled
  size_t used_ = 0;
  std::string decoded_;
  int error_ = 0;
};

}  // namespace

void WorkerRecords::start_file() {
  // The file's bytes keep their room from file to file; everything else starts afresh, as for a program just started.
  FileImage image = std::move(input.image);
  image.clear();
  input = InputStream{};
  input.image = std::move(image);
  header = SmfHeader{};
  event = CurrentEvent{};
  describe = DescribeState{};
  summary = SummaryTable{};
  track = TrackAccumulators{};
  meter = MeterState{};
  meter_table = MeterTable{};
  results = FileResults{};
  walk = TrackWalk{};
  output = OutputStream{};
  writer = WriterState{};
}

std::string WorkerRecords::open(const std::string& path) {
  start_file();
  IoFailure failure;
  HeaderShortfall shortfall;
  SmfOpening opening = stream_open_smf(input, header, files, path, failure, &shortfall);
  if (failed(failure)) return failure_reason(failure);
  switch (opening) {
    case SmfOpening::Opened:
      break;
    case SmfOpening::NotStandardMidiFile:
      return "not a Standard MIDI File";
    case SmfOpening::HeaderCut:
      return "not a Standard MIDI File: " + std::to_string(shortfall.present) + " of the " +
             std::to_string(shortfall.needed) + " bytes of its header";
    case SmfOpening::TooLarge:
      return "too large: 2 GiB or more";
    case SmfOpening::ChangedWhileRead:
      return "changed while it was read";
  }
  set_file_defaults(summary, walk, meter, results, header);
  if (header.track_word > MOST_TRACKS) {
    close();
    return std::to_string(header.track_word) + " tracks: more than the " + std::to_string(MOST_TRACKS) +
           " a file may have here";
  }
  if (header.format > 2) {
    close();
    return "a Type " + std::to_string(header.format_word) + " file is neither listed nor converted";
  }
  return "";
}

void WorkerRecords::close() { stream_close(input, files); }

void WorkerRecords::scan() {
  results.measure_count = 0;
  input.block_size = INPUT_BLOCK_LARGE;
  scan_file(records, nullptr);
}

void WorkerRecords::convert(const DrumChoice& drum, const std::string& output_path, int output_type,
                            ConversionReport& report) {
  results.first_tempo = 0;
  results.measure_count = 0;
  prepare_conversion(conversion);
  scan_file(records, nullptr);
  if (output_type == 1) {
    write_type1_file(conversion, drum, files, output_path, report);
  } else {
    write_type0_file(conversion, drum, files, output_path, report);
  }
}

FileWorker::FileWorker(const RunSettings& settings)
    : settings_(settings), records_(std::make_unique<WorkerRecords>(settings.filters)) {}

FileWorker::~FileWorker() = default;

int FileWorker::open_charset() {
  if (settings_.options.charset.empty()) return 0;
  return records_->decoder.open(settings_.options.charset);
}

void FileWorker::info(const std::string& path, JobResult& result) {
  WorkerRecords& r = *records_;
  std::string why = r.open(path);
  if (why.empty()) {
    try {
      r.scan();
      const FileTiming timing = file_timing(r.input, r.header);
      ScannedFile file{path, r.header, r.summary, r.results, timing};
      result.out = settings_.options.json ? info_json(file, r.decoder) : info_text(file, r.decoder);
    } catch (const IoFailure& failure) {
      why = failure_reason(failure);
    }
    r.close();
  }
  if (why.empty()) return;
  result.failed = true;
  result.err = failure_text(path, why);
  if (settings_.options.json) result.out = info_failure_json(path, why);
}

void FileWorker::list(const std::string& path, ByteSink& listing, JobResult& result) {
  WorkerRecords& r = *records_;
  std::string why = r.open(path);
  if (why.empty()) {
    SinkListingOutput out(listing, r.decoder, settings_.options.raw);
    try {
      write_printed_listing(r.records, listing_file_name(path), out);
    } catch (const IoFailure& failure) {
      why = failure_reason(failure);
    }
    if (int error = out.finish(); error != 0 && why.empty())
      why = std::string("writing the listing: ") + std::strerror(error);
    r.close();
  }
  if (why.empty()) return;
  result.failed = true;
  result.err = failure_text(path, why);
}

namespace {

ConvertedFile converted_file(const std::string& path, const std::string& output, int output_type,
                             const ConversionReport& report) {
  ConvertedFile f;
  f.path = path;
  f.output = output;
  f.output_type = output_type;
  f.tracks = report.tracks_written;
  f.events = report.events_written;
  for (int k = 1; k <= CATEGORY_COUNT; ++k) f.filtered[k] = report.filtered_out[k];
  f.changes = {
      {"tracks_passed_over", "tracks passed over", "track passed over", report.tracks_passed_over, true},
      {"tracks_merged_for_song_events", "tracks without music merged for their song events",
       "track without music merged for its song events", report.tracks_merged_for_song_events, false},
      {"channel_messages_of_song_tracks", "channel messages of those tracks", "channel message of those tracks",
       report.channel_messages_of_song_tracks, true},
      {"system_messages_dropped", "system common and real-time messages", "system common or real-time message",
       report.system_messages_dropped, true},
      {"damaged_events_cut", "damaged events cut at a chunk's end", "damaged event cut at a chunk's end",
       report.damaged_events_cut, true},
      {"stray_data_bytes", "data bytes before any status", "data byte before any status", report.stray_data_bytes,
       true},
      {"ends_of_track_added", "tracks without End of Track ended at their last event",
       "track without End of Track ended at its last event", report.ends_of_track_added, false},
      {"notes_renumbered", "notes renumbered by the drum map", "note renumbered by the drum map",
       report.notes_renumbered, false},
  };
  return f;
}

}  // namespace

void FileWorker::convert(size_t index, const std::string& path, OutputPlan& plan, JobResult& result) {
  const CliOptions& o = settings_.options;
  WorkerRecords& r = *records_;
  bool claimed = false;
  auto fail = [&](const std::string& why) {
    if (!claimed) plan.decline(index);
    result.failed = true;
    result.err = failure_text(path, why);
    if (o.json) result.out = failure_json(path, why);
  };
  std::string why = r.open(path);
  if (!why.empty()) return fail(why);
  // A Type 2 file becomes either: its patterns one after another.
  int output_type = r.header.format == 0 ? 1 : 0;
  if (r.header.format == 2 && o.to_type == 1) output_type = 1;
  if (o.to_type >= 0 && o.to_type != output_type) {
    r.close();
    plan.decline(index);
    std::string reason = "already Type " + std::to_string(r.header.format);
    if (o.json) {
      result.out = passed_over_json(path, reason);
    } else if (!o.quiet) {
      result.err = passed_over_text(path, reason);
    }
    return;
  }
  std::string output = plan.output_path(index, output_type);
  why = plan.claim(index, output_type);
  claimed = true;
  const bool to_standard_output = output == STANDARD_STREAM_NAME;
  bool keep_existing = false;
  if (why.empty() && !to_standard_output) {
    PathKind kind = r.files.kind_of(output);
    if (!may_become_output(kind)) {
      why = shown_name(output) + " is " + path_kind_text(kind) + ", never replaced";
    } else if (kind == PathKind::RegularFile && o.skip_existing) {
      keep_existing = true;
    } else if (!o.force && kind == PathKind::RegularFile) {
      why = shown_name(output) + " exists (--force replaces it)";
    }
  }
  if (keep_existing) {
    r.close();
    if (o.json) {
      result.out = kept_json(path, output);
    } else if (!o.quiet) {
      result.err = kept_text(path, output);
    }
    return;
  }
  if (!why.empty()) {
    r.close();
    return fail(why);
  }

  // The drum setting of the source's type: a channel of a Type 0 file, a track of a Type 1 file.
  int16_t drum_stream = NO_DRUM_STREAM;
  if (r.header.format == 0 && o.drum_channel > 0) drum_stream = static_cast<int16_t>(o.drum_channel - 1);
  if (r.header.format != 0 && o.drum_track > 0) drum_stream = static_cast<int16_t>(o.drum_track);
  DrumChoice choice{settings_.drum_map, drum_stream};
  r.files.allow_replacing(o.force);
  r.files.set_scratch_folder(to_standard_output ? temporary_folder() : folder_of_path(output));
  ConversionReport report;
  try {
    r.convert(choice, output, output_type, report);
  } catch (const IoFailure& failure) {
    r.files.abandon_created_files();
    why = output_failure_reason(failure, output);
  }
  r.close();
  if (!why.empty()) return fail(why);
  ConvertedFile converted = converted_file(path, output, output_type, report);
  if (o.json) {
    result.out = converted_json(converted);
  } else if (!o.quiet) {
    result.err = converted_text(converted);
  }
}
