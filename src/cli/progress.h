// The progress line of a batch on standard error: files done of the total,
// the rate and the file at hand, redrawn at most a few times a second and
// cleared before anything else is written there and at the end. Only drawn
// when standard error is a terminal.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class ProgressLine {
 public:
  // write: to standard error; now: seconds on a forward-only clock.
  ProgressLine(bool shown, size_t total, std::function<void(std::string_view)> write, std::function<double()> now);

  void file_started(const std::string& path);
  void file_finished();
  // Clears the line so that the next text starts on an empty line; draw puts it back.
  void clear();
  void draw();

 private:
  bool shown_;
  size_t total_;
  size_t done_ = 0;
  std::string current_;
  std::function<void(std::string_view)> write_;
  std::function<double()> now_;
  double started_at_ = 0;
  double drawn_at_ = -1;
  bool on_screen_ = false;
};

// The line itself, without its carriage return and erasing: "12/2000 files, 340 files/s, PATH",
// the path quoted as messages show it, cut to width bytes.
std::string progress_text(size_t done, size_t total, double seconds, const std::string& path, size_t width);
