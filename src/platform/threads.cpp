/*
 * Runs the caller as worker 0 beside the threads it starts, then joins them.
 */
#include "platform/threads.h"

#include <system_error>
#include <vector>

std::thread start_system_thread(std::function<void()> body) { return std::thread(std::move(body)); }

int run_workers(int wanted, const std::function<void(int worker)>& work,
                const std::function<void(int running)>& started, const ThreadStart& start) {
  std::vector<std::thread> threads;
  // With the room reserved first, push_back cannot fail on memory while earlier threads run.
  if (wanted > 1) threads.reserve(static_cast<size_t>(wanted - 1));
  int running = 1;
  for (int worker = 1; worker < wanted; ++worker) {
    try {
      threads.push_back(start([&work, worker] { work(worker); }));
    } catch (const std::system_error&) {
      // With wanted 4 and worker 2 failing, running stays 2.
      break;
    }
    ++running;
  }
  if (started) started(running);
  work(0);
  for (std::thread& t : threads) t.join();
  return running;
}
