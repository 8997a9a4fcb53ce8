/*
 * Does the work of info, list and convert on one file: open the source into the reused records,
 * run the engine on it, close it and fill a JobResult. A reason string carries the outcome along
 * this path: while it is empty the work goes on, and once it holds text it becomes the failure
 * message. An IoFailure thrown by the engine is caught here and turned into such a reason.
 * Conversion also reports to the OutputPlan, which gets either a claim or a decline for the index.
 */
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
#include "platform/charset.h"
#include "platform/path_files.h"
#include "printout/printed_listing.h"
#include "smf/smf_file.h"
#include "smf/timing.h"

namespace {

constexpr size_t LISTING_BUFFER = 1 << 21;

// strerror works on the number saved in the failure, so errno may have changed since. ENOENT, for
// instance, gives the text of what, a colon and the system's words for a missing file.
std::string failure_reason(const IoFailure& failure) {
  return std::string(failure.what) + ": " + std::strerror(failure.error_number);
}

// A failure of the output names the output, a failure of the source is said of the source.
std::string output_failure_reason(const IoFailure& failure, const std::string& output) {
  // Uses the same words as the check convert makes beforehand, for an output that turns up only
  // after that check.
  if (failure.error_number == EEXIST) return shown_name(output) + " exists (--force replaces it)";
  // The end of the text tells the two sides apart, so the wording of what matters: a failure that
  // no longer ends in "the output file" would lose the output's name here.
  if (!std::string_view(failure.what).ends_with("the output file")) return failure_reason(failure);
  return std::string(failure.what) + " " + shown_name(output) + ": " + std::strerror(failure.error_number);
}

// The name the listing's header line shows: the base name without its
// extension, in upper case, as the file list shows a name.
Text listing_file_name(const std::string& path) {
  std::string name = name_of_path(path);
  size_t dot = name.rfind('.');
  // A leading dot belongs to the name, so ".mid" is not cut to nothing. Only the last part goes:
  // "my.song.mid" becomes "MY.SONG".
  if (dot != std::string::npos && dot > 0) name.resize(dot);
  for (char& c : name)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Text(name);
}

// Where korvane list's pieces go; a failed write ends the listing.
class SinkPieces final : public ListingPieces {
 public:
  explicit SinkPieces(ByteSink& sink) : sink_(sink) {}
  int write(std::string_view piece) override { return sink_.write(piece); }

 private:
  // Borrowed: the sink must outlive this object, which lives within one call of FileWorker::list.
  ByteSink& sink_;
};

}  // namespace

// Returns an empty string when the file is open and ready, or else the reason it is not. Callers
// close the records only after an empty answer, so a refusal made here after a successful open has
// to close the file itself.
std::string WorkerRecords::open(const std::string& path) {
  IoFailure failure;
  HeaderShortfall shortfall;
  SmfOpening opening = file.open(files, path, failure, &shortfall);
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
  const SmfHeader& header = file.header;
  // A file with too many tracks is already open at this point, hence the close before the message,
  // here and in the format check below.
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

void WorkerRecords::close() { file.close(files); }

FileWorker::FileWorker(const RunSettings& settings)
    : settings_(settings), records_(std::make_unique<WorkerRecords>(settings.filters)) {}

// Defined here, where WorkerRecords is a complete type: the header only declares it, and
// unique_ptr needs the whole type to delete it.
FileWorker::~FileWorker() = default;

// To be called before the first file, since info and list use the decoder as it stands. Without a
// character set nothing is opened and the answer is 0.
int FileWorker::open_charset() {
  if (settings_.options.charset.empty()) return 0;
  return records_->decoder.open(settings_.options.charset);
}

void FileWorker::info(const std::string& path, JobResult& result) {
  WorkerRecords& r = *records_;
  std::string why = r.open(path);
  if (why.empty()) {
    try {
      r.file.scan();
      const FileTiming timing = file_timing(r.file.input, r.file.header);
      // Holds references only, to the records and the local timing, so the report is built inside
      // this block while they all live.
      ScannedFile file{path, r.file.header, r.file.summary, r.file.results, timing};
      result.out = settings_.options.json ? info_json(file, r.decoder) : info_text(file, r.decoder);
    } catch (const IoFailure& failure) {
      why = failure_reason(failure);
    }
    // Reached after success and after a caught failure alike, which leaves the records free for
    // the next file.
    r.close();
  }
  if (why.empty()) return;
  result.failed = true;
  result.err = failure_text(path, why);
  if (settings_.options.json) result.out = info_failure_json(path, why);
}

// Pieces reach the sink while the listing is made, so a failure halfway leaves the earlier part
// written. The result gets no output text, only a failure.
void FileWorker::list(const std::string& path, ByteSink& listing, JobResult& result) {
  WorkerRecords& r = *records_;
  std::string why = r.open(path);
  if (why.empty()) {
    SinkPieces pieces(listing);
    TextListingOutput out(pieces, r.decoder, settings_.options.raw);
    try {
      r.file.scan();
      r.file.list(listing_file_name(path), out);
    } catch (const IoFailure& failure) {
      why = failure_reason(failure);
    }
    // finish() runs after a failed read too, but its error counts only when nothing went wrong
    // before: the first cause is the one to name.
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
  // Categories count from 1, so slot 0 stays 0. The array has 17 slots, so CATEGORY_COUNT may not
  // exceed 16.
  for (int k = 1; k <= CATEGORY_COUNT; ++k) f.filtered[k] = report.filtered_out[k];
  // Changes with a count of 0 are put in as well. The texts are literals, so the string_view
  // members stay valid for the whole run.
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
  // Tells fail whether the plan has had its answer for this index, so that a claim is not followed
  // by a decline.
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
  int output_type = r.file.header.format == 0 ? 1 : 0;
  // The line above turns Type 0 into 1 and the others into 0. With --to 1 only a Type 2 source
  // moves to 1; a Type 1 source keeps 0, differs from the wanted type below and is passed over as
  // "already Type 1", which is no failure.
  if (r.file.header.format == 2 && o.to_type == 1) output_type = 1;
  if (o.to_type >= 0 && o.to_type != output_type) {
    r.close();
    plan.decline(index);
    std::string reason = "already Type " + std::to_string(r.file.header.format);
    if (o.json) {
      result.out = passed_over_json(path, reason);
    } else if (!o.quiet) {
      result.err = passed_over_text(path, reason);
    }
    return;
  }
  std::string output = plan.output_path(index, output_type);
  why = plan.claim(index, output_type);
  // Set even when claim() refused: its reason is in why, and the failure is reported further down
  // without a decline.
  claimed = true;
  const bool to_standard_output = output == STANDARD_STREAM_NAME;
  bool keep_existing = false;
  if (why.empty() && !to_standard_output) {
    PathKind kind = r.files.kind_of(output);
    // The kind is tested before the options, so --force does not get past it.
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
  // Channels are given from 1 and passed on from 0: --drum-channel 10 becomes stream 9. Track
  // numbers stay as given, and a Type 2 source takes the track setting too.
  if (r.file.header.format == 0 && o.drum_channel > 0) drum_stream = static_cast<int16_t>(o.drum_channel - 1);
  if (r.file.header.format != 0 && o.drum_track > 0) drum_stream = static_cast<int16_t>(o.drum_track);
  DrumChoice choice{settings_.drum_map, drum_stream};
  // These settings stay in the reused records, so both are set anew for each file, before convert
  // creates anything.
  r.files.allow_replacing(o.force);
  r.files.set_scratch_folder(to_standard_output ? temporary_folder() : folder_of_path(output));
  ConversionReport report;
  try {
    report = r.file.convert(output_type, choice, r.files, output);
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
