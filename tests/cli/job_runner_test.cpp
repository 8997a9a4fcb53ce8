/*
 * Runs numbered work items through run_jobs with differing numbers of workers and checks what the
 * sink is told. The work callback fills a JobResult on some worker, and the sink must then receive
 * the results by index, however the workers finish. A replaceable thread start lets one test make
 * starts fail without exhausting the system.
 */
#include "cli/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Writes each result as index, output and a "!" for a failure. It has no lock, so it relies on
// run_jobs making the sink calls one at a time.
struct Recording : JobSink {
  std::vector<size_t> started_order;
  std::vector<std::string> results;
  void started(size_t index) override { started_order.push_back(index); }
  void finished(size_t index, const JobResult& result) override {
    results.push_back(std::to_string(index) + ":" + result.out + (result.failed ? "!" : ""));
  }
};

}  // namespace

TEST(CliJobRunner, HandsResultsOnInInputOrderWhateverOrderTheyFinish) {
  for (int jobs : {1, 2, 4, 9}) {
    Recording sink;
    std::set<int> workers;
    std::atomic<int> released{0};
    const size_t count = 8;
    // With 9 jobs and 8 files only 8 workers can hold a file. File 0 waits for busy - 1 others, so
    // waiting for 8 would never end; with one worker it must not wait at all.
    const int busy = jobs < int(count) ? jobs : int(count);  // the workers there are
    size_t failures = run_jobs(
        count, jobs,
        [&](int worker, size_t index, JobResult& result) {
          // The first file finishes last when other workers can run meanwhile.
          if (index == 0 && busy > 1)
            while (released.load() < busy - 1) std::this_thread::yield();
          // Files 1 to busy - 1 let file 0 go: with 4 jobs it spins until files 1, 2 and 3 have
          // been taken by other workers.
          if (index > 0 && index < static_cast<size_t>(busy)) released.fetch_add(1);
          result.out = "f" + std::to_string(index);
          result.failed = index % 3 == 2;
          EXPECT_GE(worker, 0);
          EXPECT_LT(worker, jobs);
        },
        sink);
    std::vector<std::string> expected;
    for (size_t i = 0; i < count; ++i)
      expected.push_back(std::to_string(i) + ":f" + std::to_string(i) + (i % 3 == 2 ? "!" : ""));
    EXPECT_EQ(sink.results, expected) << jobs << " jobs";
    // Of the indices 0 to 7, only 2 and 5 leave a remainder of 2 when divided by 3.
    EXPECT_EQ(failures, 2u);
    EXPECT_EQ(sink.started_order.size(), count);
  }
}

TEST(CliJobRunner, NoFilesNoWork) {
  Recording sink;
  EXPECT_EQ(run_jobs(
                0, 4, [](int, size_t, JobResult&) { FAIL(); }, sink),
            0u);
  EXPECT_TRUE(sink.results.empty());
}

// A thread the system cannot start (no memory, too many threads) leaves its
// files to the workers that run: every file is still done, in order, and the
// shortfall is told once.
TEST(CliJobRunner, AThreadThatCannotStartLeavesItsFilesToTheOthers) {
  // The running workers are the threads started before the failure plus one that needs no start.
  // With 4 jobs and the third start failing, that is 2 + 1 = 3; when the first start fails, one
  // worker still does all the files.
  struct Case {
    int jobs;
    int failing_start;  // the first start that fails, counted from 1
    int running;
  };
  for (Case c : {Case{4, 1, 1}, Case{4, 3, 3}, Case{8, 2, 2}, Case{2, 1, 1}}) {
    SCOPED_TRACE(testing::Message() << c.jobs << " jobs, start " << c.failing_start << " fails");
    struct Told : Recording {
      std::vector<std::pair<int, int>> shortfalls;
      void fewer_workers(int running, int wanted) override { shortfalls.emplace_back(running, wanted); }
    } sink;
    int starts = 0;
    ThreadStart failing = [&](std::function<void()> body) {
      // Once the chosen start has failed, later ones fail too.
      if (++starts >= c.failing_start)
        throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
      return std::thread(std::move(body));
    };
    std::atomic<int> highest_worker{0};
    const size_t count = 12;
    size_t failures = run_jobs(
        count, c.jobs,
        [&](int worker, size_t index, JobResult& result) {
          int seen = highest_worker.load();
          // Keeps the maximum without a lock: a failed exchange reloads seen, and the loop ends
          // once seen is no lower than this worker.
          while (worker > seen && !highest_worker.compare_exchange_weak(seen, worker)) {
          }
          result.out = "f" + std::to_string(index);
        },
        sink, failing);
    EXPECT_EQ(failures, 0u);
    ASSERT_EQ(sink.results.size(), count);
    for (size_t i = 0; i < count; ++i) EXPECT_EQ(sink.results[i], std::to_string(i) + ":f" + std::to_string(i));
    EXPECT_LT(highest_worker.load(), c.running) << "no file went to a worker that never started";
    // One entry only: several failed starts still make a single report.
    EXPECT_EQ(sink.shortfalls, (std::vector<std::pair<int, int>>{{c.running, c.jobs}}));
  }
}
