// Runs the files of a command on worker threads and hands each file's result
// on whole and in the order of the inputs, whichever finishes first.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "platform/threads.h"

// What one file gave: what goes to standard output and to standard error, and whether it failed.
struct JobResult {
  std::string out;
  std::string err;
  bool failed = false;
};

// The one place a job's results go, in input order, and a progress report.
class JobSink {
 public:
  virtual ~JobSink() = default;
  virtual void started(size_t index) = 0;
  virtual void finished(size_t index, const JobResult& result) = 0;
  // Fewer threads could start than jobs were asked for: the run goes on with those.
  virtual void fewer_workers(int running, int wanted) {
    (void)running;
    (void)wanted;
  }
};

// work(worker, index, result) runs for every index below count, on workers
// numbered 0 to jobs - 1, each of which takes the next index when it is free.
// The sink is called under one lock: started when a file is taken, finished
// in input order as soon as every earlier file is finished. Returns the
// number of failed files. Threads come from start (the system's, or a test's).
size_t run_jobs(size_t count, int jobs, const std::function<void(int worker, size_t index, JobResult& result)>& work,
                JobSink& sink, const ThreadStart& start = start_system_thread);
