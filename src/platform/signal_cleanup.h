// The temporary files of the outputs being written, which a signal that ends
// the program must remove before it ends: a conversion broken off by Ctrl+C
// leaves no hidden file behind. The terminal's handlers call
// remove_temporaries_on_signal; a console without handlers of its own (the
// piped one) holds an EndingSignalCleanup for the run.
#pragma once

#include <signal.h>

#include <string>

// Remembers a temporary file for the handlers and returns its slot, or -1 for
// a path longer than the room kept for it or no slot free. forget_temporary
// drops the slot once the file is renamed or removed; -1 is nothing to drop.
int remember_temporary(const std::string& path);
void forget_temporary(int slot);

// Async-signal-safe: unlinks every temporary file remembered.
void remove_temporaries_on_signal();

// The signals after which the program does not go on: Ctrl+C, kill, a hung-up
// terminal, Ctrl+\, and a bus error.
constexpr int CLEANUP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGBUS};

// Holds the ending signals back while a temporary file comes into being and is
// remembered, so that none is left unremembered.
class EndingSignalsHeld {
 public:
  EndingSignalsHeld();
  ~EndingSignalsHeld();
  EndingSignalsHeld(const EndingSignalsHeld&) = delete;
  EndingSignalsHeld& operator=(const EndingSignalsHeld&) = delete;

 private:
  sigset_t previous_;
};

// Installs handlers for the ending signals that remove the temporary files and
// then end the program as the signal does; puts the previous ones back when it
// goes. A signal that whoever started us ignores stays ignored. With a broken
// pipe ending the program (the command line's standard output read by a
// program that has gone), SIGPIPE ends it the same way, quietly, as cat ends.
class EndingSignalCleanup {
 public:
  explicit EndingSignalCleanup(bool broken_pipe_ends = false);
  ~EndingSignalCleanup();
  EndingSignalCleanup(const EndingSignalCleanup&) = delete;
  EndingSignalCleanup& operator=(const EndingSignalCleanup&) = delete;

 private:
  struct sigaction previous_[sizeof CLEANUP_SIGNALS / sizeof CLEANUP_SIGNALS[0]] = {};
  bool broken_pipe_ends_;
  struct sigaction previous_broken_pipe_ = {};
};
