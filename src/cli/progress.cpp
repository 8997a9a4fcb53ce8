#include "cli/progress.h"

#include <cstdio>

#include "base/quoting.h"

namespace {

constexpr double REDRAW_INTERVAL = 0.1;
constexpr size_t LINE_WIDTH = 79;  // one short of the narrowest usual terminal, so the line never wraps
constexpr std::string_view ERASE_LINE = "\r\x1b[K";

// A cut never starts inside a character of the name.
bool is_continuation_byte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

}  // namespace

std::string progress_text(size_t done, size_t total, double seconds, const std::string& path, size_t width) {
  char head[96];
  double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
  std::snprintf(head, sizeof head, "%zu/%zu files, %.0f files/s", done, total, rate);
  std::string line = head;
  if (!path.empty()) line += ", " + shown_name(path);
  if (line.size() > width) {
    // The end of a long path tells more than its start: cut the middle of the line.
    size_t keep = width > 3 ? width - 3 : 0;
    size_t head_size = std::string_view(head).size() + 2;
    if (keep > head_size) {
      size_t tail = line.size() - (keep - head_size);
      while (tail < line.size() && is_continuation_byte(line[tail])) ++tail;
      line = line.substr(0, head_size) + "..." + line.substr(tail);
    } else {
      line.resize(width);
    }
  }
  return line;
}

ProgressLine::ProgressLine(bool shown, size_t total, std::function<void(std::string_view)> write,
                           std::function<double()> now)
    : shown_(shown), total_(total), write_(std::move(write)), now_(std::move(now)) {
  if (shown_) started_at_ = now_();
}

void ProgressLine::file_started(const std::string& path) {
  if (!shown_) return;
  current_ = path;
  double at = now_();
  if (drawn_at_ < 0 || at - drawn_at_ >= REDRAW_INTERVAL) draw();
}

void ProgressLine::file_finished() { ++done_; }

void ProgressLine::clear() {
  if (!shown_ || !on_screen_) return;
  write_(ERASE_LINE);
  on_screen_ = false;
}

void ProgressLine::draw() {
  if (!shown_) return;
  double at = now_();
  drawn_at_ = at;
  write_(std::string(ERASE_LINE) + progress_text(done_, total_, at - started_at_, current_, LINE_WIDTH));
  on_screen_ = true;
}
