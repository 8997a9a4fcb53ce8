// The one place the program starts threads: a group of workers that run one
// body side by side and are all joined before the call returns.
#pragma once

#include <functional>
#include <thread>

// Starts a thread running body, or throws std::system_error when the system
// cannot (no memory, too many threads). Tests put a failing one in its place.
using ThreadStart = std::function<std::thread(std::function<void()> body)>;
std::thread start_system_thread(std::function<void()> body);

// Runs work(worker) for workers 0 to wanted - 1 at once and waits for them
// all. Worker 0 runs on the calling thread, so one worker always runs; a
// thread that cannot start leaves out its worker and every later one.
// started(running) is told how many run before worker 0 begins. Returns how many ran.
int run_workers(int wanted, const std::function<void(int worker)>& work,
                const std::function<void(int running)>& started, const ThreadStart& start = start_system_thread);
