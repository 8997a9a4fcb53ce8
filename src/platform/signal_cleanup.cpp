#include "platform/signal_cleanup.h"

#include <limits.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace {

// A handler can reach nothing but a process-wide record, so the temporaries'
// paths are kept in this one, in room of its own, written only here. Threads
// that write outputs at once each claim a free slot (lock-free, so a handler
// may read the marks); a slot's path is complete before it is marked in use,
// and only its owner reads it again, so that no thread reads a path that
// another is writing.
struct TemporaryRecord {
  static constexpr int SLOTS = 72;  // one output per job of the command line at most, and a few spare
  static constexpr int FREE = 0;
  static constexpr int CLAIMED = 1;
  static constexpr int IN_USE = 2;
  char paths[SLOTS][PATH_MAX] = {};
  std::atomic<int> state[SLOTS] = {};
};
static_assert(std::atomic<int>::is_always_lock_free);
TemporaryRecord g_temporaries;

void on_cleanup_signal(int signal_number) {
  remove_temporaries_on_signal();
  // SA_RESETHAND put the default action back and SA_NODEFER lets it act now.
  raise(signal_number);
}

}  // namespace

int remember_temporary(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (int i = 0; i < TemporaryRecord::SLOTS; ++i) {
    int expected = TemporaryRecord::FREE;
    if (!g_temporaries.state[i].compare_exchange_strong(expected, TemporaryRecord::CLAIMED)) continue;
    std::memcpy(g_temporaries.paths[i], path.c_str(), path.size() + 1);
    g_temporaries.state[i].store(TemporaryRecord::IN_USE);
    return i;
  }
  return -1;
}

void forget_temporary(int slot) {
  if (slot < 0 || slot >= TemporaryRecord::SLOTS) return;
  // A handler may have taken it already; then it is free.
  int expected = TemporaryRecord::IN_USE;
  g_temporaries.state[slot].compare_exchange_strong(expected, TemporaryRecord::FREE);
}

void remove_temporaries_on_signal() {
  for (int i = 0; i < TemporaryRecord::SLOTS; ++i) {
    int expected = TemporaryRecord::IN_USE;
    if (!g_temporaries.state[i].compare_exchange_strong(expected, TemporaryRecord::FREE)) continue;
    ::unlink(g_temporaries.paths[i]);
  }
}

EndingSignalsHeld::EndingSignalsHeld() {
  sigset_t held;
  sigemptyset(&held);
  for (int s : CLEANUP_SIGNALS) sigaddset(&held, s);
  sigprocmask(SIG_BLOCK, &held, &previous_);
}

EndingSignalsHeld::~EndingSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }

EndingSignalCleanup::EndingSignalCleanup(bool broken_pipe_ends) : broken_pipe_ends_(broken_pipe_ends) {
  struct sigaction action = {};
  action.sa_handler = on_cleanup_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
  for (size_t i = 0; i < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++i) {
    sigaction(CLEANUP_SIGNALS[i], &action, &previous_[i]);
    if (previous_[i].sa_handler == SIG_IGN) sigaction(CLEANUP_SIGNALS[i], &previous_[i], nullptr);
  }
  // A reader that has gone ends the program even when whoever started us ignored it: as for cat, more output is of no
  // use.
  if (broken_pipe_ends_) sigaction(SIGPIPE, &action, &previous_broken_pipe_);
}

EndingSignalCleanup::~EndingSignalCleanup() {
  for (size_t i = 0; i < sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]; ++i)
    sigaction(CLEANUP_SIGNALS[i], &previous_[i], nullptr);
  if (broken_pipe_ends_) sigaction(SIGPIPE, &previous_broken_pipe_, nullptr);
}
