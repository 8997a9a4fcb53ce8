// A tmux server of its own with one pane of 80 x 25, for the end-to-end tests
// of the real program: keys are sent as a user types them and the pane is read
// back as text.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/test_program.h"

inline std::string run_capture(const std::string& command) {
  std::string out;
  FILE* f = popen(command.c_str(), "r");
  if (f == nullptr) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, got);
  pclose(f);
  return out;
}

inline bool tmux_installed() { return std::system("command -v tmux >/dev/null 2>&1") == 0; }

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A tmux server of its own, with one pane of 80 x 25 (or rows) running a script in a temporary directory.
class TmuxSession {
 public:
  explicit TmuxSession(const TempDirectory& dir, const std::string& script, int rows = 25) {
    // A socket of its own in the test's directory: tests run side by side, and
    // tmux's shared socket directory can race when several servers start at once.
    socket_ = "'" + dir.path() + "/tmux.socket'";
    // No status line, so the pane has all its rows; no escape-time, since its
    // default of 500 ms would merge Esc with the next key.
    dir.write_file(".tmux.conf", "set -g status off\nset -sg escape-time 0\nset -g default-terminal screen\n");
    dir.write_file("run.sh",
                   "cd '" + dir.path() + "'\n" + script + "\necho \"exit=$?\"\nprintf 'PROMPT$ '\nsleep 600\n");
    started_ = tmux("-f '" + dir.path() + "/.tmux.conf' new-session -d -x 80 -y " + std::to_string(rows) + " 'sh " +
                    dir.path() + "/run.sh'") == 0;
  }
  ~TmuxSession() { tmux("kill-server"); }
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  bool started() const { return started_; }
  int tmux(const std::string& arguments) const {
    return std::system(("LANG=C.UTF-8 tmux -u -S " + socket_ + " " + arguments + " >/dev/null 2>&1").c_str());
  }
  void keys(const std::string& keys) const { tmux("send-keys " + keys); }
  std::vector<std::string> screen() const {
    return lines_of(run_capture("LANG=C.UTF-8 tmux -u -S " + socket_ + " capture-pane -p 2>/dev/null"));
  }
  std::string row(int n) const {
    std::vector<std::string> rows = screen();
    return n >= 1 && n <= static_cast<int>(rows.size()) ? rows[static_cast<size_t>(n - 1)] : std::string();
  }
  std::string text() const {
    std::string all;
    for (const std::string& line : screen()) all += line + "\n";
    return all;
  }
  bool shows(const std::string& part) const { return text().find(part) != std::string::npos; }
  // Polls the pane until done() holds; false after the time is up.
  bool wait_for(const std::function<bool()>& done, int ms = 15000) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
  }
  bool wait_for_text(const std::string& part, int ms = 15000) const {
    return wait_for([&] { return shows(part); }, ms);
  }
  // Sends a key every interval until the text shows (screens that hold keys
  // back for a while, or wait for one); false after the time is up.
  bool press_until_shown(const std::string& text, const std::string& key, int interval_ms = 400, int ms = 20000) const {
    return wait_for(
        [&] {
          if (shows(text)) return true;
          keys(key);
          std::this_thread::sleep_for(std::chrono::milliseconds(interval_ms));
          return false;
        },
        ms);
  }
  // Past the title and the information screen to the main menu.
  bool to_main_menu(int ms = 20000) const { return press_until_shown("Select a Function:", "Space", 400, ms); }
  bool at_file_list() const { return shows("S T A N D A R D   M I D I   F I L E S") && shows("Select A File:"); }
  // From the main menu to the printer question of a listing of the file list's
  // first file, which takes its scan: up to ms for that.
  bool list_first_file(int ms = 15000) const {
    keys("F2");
    if (!wait_for([&] { return at_file_list(); })) return false;
    keys("Enter");
    return wait_for_text("Send Listing to Printer? N", ms);
  }
  // The row of the first line that holds part, 0 when none.
  int row_of(const std::string& part) const {
    std::vector<std::string> rows = screen();
    for (size_t i = 0; i < rows.size(); ++i)
      if (rows[i].find(part) != std::string::npos) return static_cast<int>(i + 1);
    return 0;
  }

 private:
  std::string socket_;
  bool started_ = false;
};
