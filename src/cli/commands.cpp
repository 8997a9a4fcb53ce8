#include "cli/commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "base/io_failure.h"
#include "base/quoting.h"
#include "base/text.h"
#include "cli/check_command.h"
#include "cli/file_worker.h"
#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/output_plan.h"
#include "cli/progress.h"
#include "cli/words_commands.h"
#include "platform/folders.h"
#include "platform/path_files.h"
#include "platform/standard_streams.h"

namespace {

constexpr const char* DRUM_MAP_NAME = "DRUMMAP";  // the name the drum map's path is opened by

// The exit code is returned so that a caller can pass it straight on. why brings its own command
// name where one is wanted: run_info's "info: ..." comes out as "korvane info: ...".
int refuse(CliStreams& streams, CliCommand command, const std::string& why) {
  std::string text = "korvane " + why + "\nTry 'korvane " + command_name(command) + " --help' for the options.\n";
  streams.err.write(text);
  return CLI_EXIT_USAGE;
}

// What the command line says of a filter file's lines of neither word, once for the file.
std::string bad_filter_lines_text(const std::string& path, const std::vector<int>& lines) {
  std::string numbers;
  for (size_t i = 0; i < lines.size(); ++i) numbers += (i > 0 ? ", " : "") + std::to_string(lines[i]);
  bool one = lines.size() == 1;
  return "korvane convert: " + shown_name(path) + (one ? ": line " : ": lines ") + numbers + (one ? " is" : " are") +
         " neither Allow nor Filter: " + (one ? "category " : "categories ") + numbers +
         (one ? " keeps its start value\n" : " keep their start values\n");
}

// The settings of a conversion: every category kept, or the filter file's
// settings, then the command line's categories; the drum map. Empty, or why
// they cannot be had.
std::string read_settings(const CliOptions& o, RunSettings& settings, ByteSink& err) {
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) settings.filters.allowed[k] = true;
  if (!o.filters_file.empty()) {
    std::string reading_failed = "convert: cannot read the filter file " + shown_name(o.filters_file) + ": ";
    if (!file_identity(o.filters_file).exists) return reading_failed + std::strerror(ENOENT);
    PathFileServices files;
    files.map_name(FILTER_FILE_NAME, o.filters_file);
    FilterFileReading reading = read_filter_file(files);
    if (!reading.readable) return reading_failed + "a read failed";
    settings.filters = reading.filters;
    if (!reading.bad_lines.empty()) err.write(bad_filter_lines_text(o.filters_file, reading.bad_lines));
  }
  // "all" first, so that the other option's numbers are taken out of it.
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) {
    if (o.filter_all) settings.filters.allowed[k] = false;
    if (o.allow_all) settings.filters.allowed[k] = true;
  }
  for (int k : o.allowed) settings.filters.allowed[k] = true;
  for (int k : o.filtered) settings.filters.allowed[k] = false;

  reset_drum_map(settings.drum_map);
  if (!o.drum_map.empty()) {
    PathFileServices files;
    files.map_name(drum_file_name(Text(DRUM_MAP_NAME)).str(), o.drum_map);
    try {
      load_drum_map(settings.drum_map, files, Text(DRUM_MAP_NAME));
    } catch (const IoFailure& failure) {
      return "convert: cannot read the drum map " + shown_name(o.drum_map) + ": " + std::strerror(failure.error_number);
    }
  }
  return "";
}

// Hands each file's result on: reports and failures to standard error, the
// rest to standard output, with the progress line kept below them.
class OrderedOutput : public JobSink {
 public:
  // The progress line needs a terminal and more than one file. Both arguments are kept by
  // reference, so they must outlive this object.
  OrderedOutput(CliStreams& streams, const std::vector<std::string>& files)
      : streams_(streams),
        files_(files),
        progress_(
            streams.err_is_terminal && files.size() > 1, files.size(),
            [&streams](std::string_view text) { streams.err.write(text); }, monotonic_seconds) {}

  void started(size_t index) override { progress_.file_started(files_[index]); }
  void finished(size_t index, const JobResult& result) override {
    (void)index;
    progress_.file_finished();
    if (!result.out.empty()) streams_.out.write(result.out);
    if (!result.err.empty()) {
      progress_.clear();
      streams_.err.write(result.err);
      progress_.draw();
    }
  }
  void fewer_workers(int running, int wanted) override {
    progress_.clear();
    streams_.err.write("korvane: only " + std::to_string(running) + " of " + std::to_string(wanted) +
                       " jobs could start; the run goes on with them\n");
    progress_.draw();
  }
  void end() { progress_.clear(); }

 private:
  CliStreams& streams_;
  const std::vector<std::string>& files_;
  ProgressLine progress_;
};

int exit_code(size_t failures) { return failures == 0 ? CLI_EXIT_DONE : CLI_EXIT_FAILED; }

// Every worker opens the character set before any file is read, so an unknown one is a usage error.
std::string open_charsets(std::vector<std::unique_ptr<FileWorker>>& workers, const CliOptions& o) {
  for (auto& worker : workers)
    if (int error = worker->open_charset(); error != 0)
      return "unknown character set " + shown_name(o.charset) + ": " + std::strerror(error);
  return "";
}

// One worker for each job, as a worker reuses its records from file to file. The constructor reads
// scan_threads, so that must be set before this call.
std::vector<std::unique_ptr<FileWorker>> make_workers(const RunSettings& settings, int count) {
  std::vector<std::unique_ptr<FileWorker>> workers;
  for (int w = 0; w < count; ++w) workers.push_back(std::make_unique<FileWorker>(settings));
  return workers;
}

// Conversions link their outputs into a folder, usually one for the whole run,
// whose entries the kernel changes one at a time: past about eight jobs they
// wait there for each other longer than they gain (2,000 small files into one
// folder on 15 cores: 56 ms with 8 jobs, 65 ms with 15).
constexpr int CONVERT_DEFAULT_JOBS_LIMIT = 8;

int job_count(const CliOptions& o, const CliStreams& streams, int default_limit) {
  int jobs = o.jobs > 0 ? o.jobs : std::min(streams.cores, default_limit);
  if (jobs > CLI_JOBS_LIMIT) jobs = CLI_JOBS_LIMIT;
  if (static_cast<size_t>(jobs) > o.files.size()) jobs = static_cast<int>(o.files.size());
  return jobs < 1 ? 1 : jobs;
}

int run_info(const CliOptions& o, CliStreams& streams) {
  RunSettings settings{o, {}, {}};
  read_settings(o, settings, streams.err);
  int jobs = job_count(o, streams, CLI_JOBS_LIMIT);
  auto workers = make_workers(settings, jobs);
  if (std::string why = open_charsets(workers, o); !why.empty()) return refuse(streams, o.command, "info: " + why);
  OrderedOutput output(streams, o.files);
  const MapStyle map_style = map_style_of_environment();
  size_t failures = run_jobs(
      o.files.size(), jobs,
      [&](int worker, size_t index, JobResult& result) {
        workers[worker]->info(o.files[index], result);
        if (o.map && !result.failed) result.out += info_map_text(o.files[index], map_style, o.charset);
      },
      output);
  output.end();
  return exit_code(failures);
}

int run_convert(const CliOptions& o, CliStreams& streams) {
  // Standard input has no name to make an output's from.
  if (o.output.empty() && std::find(o.files.begin(), o.files.end(), STANDARD_STREAM_NAME) != o.files.end())
    return refuse(streams, o.command, "convert: standard input (-) needs -o FILE, or -o - for standard output");
  if (o.output == STANDARD_STREAM_NAME && o.json)
    return refuse(streams, o.command, "convert: -o - and --json would both write to standard output");
  RunSettings settings{o, {}, {}};
  if (std::string why = read_settings(o, settings, streams.err); !why.empty()) {
    streams.err.write("korvane " + why + "\n");
    return CLI_EXIT_USAGE;
  }
  // The folder is made once for the batch, before any output is named in it.
  if (!o.out_dir.empty()) {
    if (int error = make_folders(o.out_dir); error != 0) {
      streams.err.write("korvane convert: making the folder " + shown_name(o.out_dir) + ": " + std::strerror(error) +
                        "\n");
      return CLI_EXIT_FAILED;
    }
  }
  int jobs = job_count(o, streams, CONVERT_DEFAULT_JOBS_LIMIT);
  auto workers = make_workers(settings, jobs);
  OutputPlan plan(o.files, o.output, o.out_dir);
  OrderedOutput output(streams, o.files);
  size_t failures = run_jobs(
      o.files.size(), jobs,
      [&](int worker, size_t index, JobResult& result) {
        workers[worker]->convert(index, o.files[index], plan, result);
      },
      output);
  output.end();
  return exit_code(failures);
}

// The listings of a run with -o go to one file, put in place once every file is listed.
class CreatedFileSink : public ByteSink {
 public:
  CreatedFileSink(PathFileServices& files, FileHandle handle) : files_(files), handle_(handle) {}
  // A write that stores fewer bytes than given, yet reports no error, counts as a full disk. The
  // first error is kept for run_list, which decides by it whether the file may be put in place.
  int write(std::string_view bytes) override {
    int stored = 0;
    int error =
        files_.write(handle_, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), stored);
    if (error == 0 && stored != static_cast<int>(bytes.size())) error = ENOSPC;
    if (error != 0 && first_error_ == 0) first_error_ = error;
    return error;
  }
  int first_error() const { return first_error_; }

 private:
  PathFileServices& files_;
  FileHandle handle_;
  int first_error_ = 0;
};

// Listings are long: they are written as they are made, one file after the other.
int run_list(const CliOptions& o, CliStreams& streams) {
  RunSettings settings{o, {}, {}};
  read_settings(o, settings, streams.err);
  FileWorker worker(settings);
  if (int error = worker.open_charset(); error != 0)
    return refuse(streams, o.command,
                  "list: unknown character set " + shown_name(o.charset) + ": " + std::strerror(error));
  PathFileServices files;
  files.allow_replacing(o.force);
  std::unique_ptr<CreatedFileSink> file_sink;
  FileHandle handle = NO_FILE;
  if (!o.output.empty() && o.output != STANDARD_STREAM_NAME) {
    // The listings never take the place of a file they list, whatever its name, nor of what is not a regular file.
    FileIdentity target = file_identity(o.output);
    for (const std::string& path : o.files) {
      if (!target.exists || path == STANDARD_STREAM_NAME || !(file_identity(path) == target)) continue;
      streams.err.write("korvane list: " + shown_name(o.output) + ": the output would replace " + shown_name(path) +
                        ", a source of this run\n");
      return CLI_EXIT_FAILED;
    }
    if (PathKind kind = files.kind_of(o.output); !may_become_output(kind)) {
      streams.err.write("korvane list: " + shown_name(o.output) + ": " + path_kind_text(kind) + ", never replaced\n");
      return CLI_EXIT_FAILED;
    }
    if (int error = files.create(o.output, handle); error != 0) {
      std::string why = error == EEXIST ? "exists (--force replaces it)" : std::strerror(error);
      streams.err.write("korvane list: creating " + shown_name(o.output) + ": " + why + "\n");
      return CLI_EXIT_FAILED;
    }
    file_sink = std::make_unique<CreatedFileSink>(files, handle);
  }
  ByteSink& listing = file_sink ? static_cast<ByteSink&>(*file_sink) : streams.out;
  size_t failures = 0;
  for (const std::string& path : o.files) {
    JobResult result;
    worker.list(path, listing, result);
    // A standard output that fails is told once, at the end.
    if (!file_sink && streams.out_failed()) break;
    if (result.failed) ++failures;
    if (!result.err.empty()) streams.err.write(result.err);
    if (file_sink && file_sink->first_error() != 0) break;
  }
  if (file_sink) {
    int error = file_sink->first_error();
    if (error != 0) {
      files.abandon_created_files();
    } else {
      error = files.close(handle);
    }
    if (error != 0) {
      std::string why = error == EEXIST ? "exists (--force replaces it)" : std::strerror(error);
      streams.err.write("korvane list: writing " + shown_name(o.output) + ": " + why + "\n");
      return CLI_EXIT_FAILED;
    }
  }
  return exit_code(failures);
}

}  // namespace

namespace {

int run_command(const std::vector<std::string>& words, CliStreams& streams) {
  CliArguments arguments = read_cli_arguments(words);
  const CliOptions& o = arguments.options;
  switch (arguments.action) {
    case CliArguments::Action::refuse:
      return refuse(streams, o.command, arguments.error);
    case CliArguments::Action::help:
      streams.out.write(cli_help_text(o.command));
      return CLI_EXIT_DONE;
    case CliArguments::Action::run:
      break;
  }
  switch (o.command) {
    case CliCommand::list:
      return run_list(o, streams);
    case CliCommand::info:
      return run_info(o, streams);
    case CliCommand::convert:
      return run_convert(o, streams);
    case CliCommand::check:
      return run_check(o, streams);
    case CliCommand::repair:
      return run_repair(o, streams);
    case CliCommand::lyrics:
      return run_lyrics(o, streams);
    case CliCommand::roll:
      return run_roll(o, streams);
  }
  return CLI_EXIT_USAGE;
}

// Standard output goes through one sink that keeps its first failure: a
// command whose output was lost fails, whatever it wrote.
class CheckedSink : public ByteSink {
 public:
  explicit CheckedSink(ByteSink& sink) : sink_(sink) {}
  int write(std::string_view bytes) override {
    if (error_ == 0) error_ = sink_.write(bytes);
    return error_;
  }
  int error() const { return error_; }

 private:
  ByteSink& sink_;
  int error_ = 0;
};

}  // namespace

int run_cli(const std::vector<std::string>& words, CliStreams& streams) {
  CheckedSink out(streams.out);
  CliStreams checked{out, streams.err, streams.err_is_terminal, streams.cores, [&out] { return out.error() != 0; }};
  int exit_code = run_command(words, checked);
  if (out.error() == 0) return exit_code;
  streams.err.write(std::string("korvane: writing standard output: ") + std::strerror(out.error()) + "\n");
  return exit_code == CLI_EXIT_USAGE ? CLI_EXIT_USAGE : CLI_EXIT_FAILED;
}
