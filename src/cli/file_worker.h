// One job's worker: a set of engine records, reused from file to file, and
// the work of each command on one file. Nothing in it is shared between jobs.
#pragma once

#include <memory>
#include <string>

#include "cli/job_runner.h"
#include "cli/options.h"
#include "cli/output_plan.h"
#include "setup/drum_map.h"
#include "setup/filters.h"

class ByteSink;

// What every file of a run shares, read once before the jobs start.
struct RunSettings {
  const CliOptions& options;
  FilterSet filters;
  DrumMap drum_map;
};

struct WorkerRecords;

class FileWorker {
 public:
  explicit FileWorker(const RunSettings& settings);
  ~FileWorker();
  FileWorker(const FileWorker&) = delete;
  FileWorker& operator=(const FileWorker&) = delete;

  // 0, or the error number of a character set that iconv does not know.
  int open_charset();
  void info(const std::string& path, JobResult& result);
  void convert(size_t index, const std::string& path, OutputPlan& plan, JobResult& result);
  // The printed listing goes to listing as it is made; failures to result.
  void list(const std::string& path, ByteSink& listing, JobResult& result);

 private:
  const RunSettings& settings_;
  std::unique_ptr<WorkerRecords> records_;
};
