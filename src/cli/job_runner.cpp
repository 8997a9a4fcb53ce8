/*
 * Shares the indices below count among worker threads and hands their results to the sink in input
 * order. One mutex guards the counters, the waiting results and the calls of the sink, while work
 * itself runs outside it, in parallel.
 */
#include "cli/job_runner.h"

#include <mutex>
#include <optional>
#include <vector>

size_t run_jobs(size_t count, int jobs, const std::function<void(int worker, size_t index, JobResult& result)>& work,
                JobSink& sink, const ThreadStart& start) {
  std::mutex lock;
  size_t next_index = 0;
  size_t next_to_hand_on = 0;
  size_t failures = 0;
  // Results finished ahead of an earlier file wait here; handed on, they are dropped.
  std::vector<std::optional<JobResult>> waiting(count);

  auto worker_loop = [&](int worker) {
    for (;;) {
      size_t index = 0;
      {
        std::lock_guard<std::mutex> held(lock);
        if (next_index >= count) return;
        index = next_index++;
        sink.started(index);
      }
      JobResult result;
      work(worker, index, result);
      std::lock_guard<std::mutex> held(lock);
      waiting[index] = std::move(result);
      // One result can release several: if 1 and 2 are waiting, finishing 0 hands on all three.
      // While 0 still runs, the loop ends at once.
      while (next_to_hand_on < count && waiting[next_to_hand_on].has_value()) {
        const JobResult& done = *waiting[next_to_hand_on];
        if (done.failed) ++failures;
        sink.finished(next_to_hand_on, done);
        waiting[next_to_hand_on].reset();
        ++next_to_hand_on;
      }
    }
  };

  int workers = jobs < 1 ? 1 : jobs;
  if (static_cast<size_t>(workers) > count) workers = count == 0 ? 1 : static_cast<int>(count);
  run_workers(
      workers, worker_loop,
      [&](int running) {
        if (running == workers) return;
        std::lock_guard<std::mutex> held(lock);
        sink.fewer_workers(running, workers);
      },
      start);
  return failures;
}
