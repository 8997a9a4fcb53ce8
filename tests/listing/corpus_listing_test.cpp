// Every file of the shared corpus is scanned and printed; for the well-formed
// ones the printed event lines of each track are counted against midicsv.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "listing/file_job.h"
#include "platform/posix_files.h"
#include "program/program.h"
#include "screens/scans.h"
#include "smf/smf_file.h"
#include "support/corpus.h"
#include "terminal/scripted_console.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = corpus_folder().string();

struct CorpusFile {
  std::string name, folder, note;
  // Neither our own survey nor mido found anything wrong with it.
  bool well_formed() const {
    // Both tests must hold, so an empty note counts as not well formed.
    return note.find("[scan:") == std::string::npos && note.find(": ok (") != std::string::npos;
  }
};

// A manifest that cannot be opened gives an empty list, which the callers' own checks turn into a
// failure.
std::vector<CorpusFile> corpus_files() {
  std::vector<CorpusFile> files;
  std::ifstream manifest(CORPUS + "/MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    std::string field;
    while (std::getline(in, field, '\t')) fields.push_back(field);
    // The order follows the struct: name, folder, note, from columns 1, 9 and 8. A row with fewer
    // than nine fields is dropped, and so is one whose ninth is empty, since getline yields
    // nothing after the last tab.
    if (fields.size() >= 9) files.push_back({fields[0], fields[8], fields[7]});
  }
  return files;
}

// Counts the event lines of each printed track. The printout is UTF-8, in
// which a file's line feed is a glyph, so every line feed ends a line.
class CountingPrinter : public PrinterDevice {
 public:
  bool is_open() const override { return open_; }
  int open() override {
    open_ = true;
    return 0;
  }
  int write(std::string_view bytes) override {
    // Counted first, because the loop shortens the view.
    bytes_ += bytes.size();
    for (size_t end = bytes.find('\n'); end != std::string_view::npos; end = bytes.find('\n')) {
      line_.append(bytes.substr(0, end));
      end_line();
      bytes.remove_prefix(end + 1);
    }
    // A write may end in mid-line; the rest waits in line_ for the next write.
    line_.append(bytes);
    return 0;
  }
  int flush() override { return 0; }
  int close() override { return 0; }

  std::vector<int> event_lines;
  size_t bytes_ = 0;

 private:
  void end_line() {
    // Tested before " Track ", which this line also begins with; in the other order each track's
    // closing line would start a further track with a count of 0.
    if (line_.rfind(" Track Bars: ", 0) == 0) {
      inside_ = false;
    } else if (line_.rfind(" Track ", 0) == 0) {
      event_lines.push_back(0);
      inside_ = true;
    } else if (inside_ && !line_.empty()) {
      // Reached only after a track heading has added an entry, so back() is valid. A heading, a
      // blank line, three event lines, a blank line and the bars line give one entry of 3.
      ++event_lines.back();
    }
    line_.clear();
  }

  bool open_ = false;
  bool inside_ = false;
  std::string line_;
};

struct Printed {
  bool header_passed = false;
  std::vector<int> event_lines;
  size_t bytes = 0;
};

// Scans the file as the file job does and prints its listing.
Printed scan_and_print(const CorpusFile& file) {
  ScriptedConsole keys;
  PosixFileServices files(CORPUS + "/" + file.folder);
  CountingPrinter printer;
  Program p(keys, files, printer);
  init_toolkit(p.screen);
  setup_screen(p.screen);
  open_work_window(p.screen);
  // The filter categories count from 1. All are let through, since a filtered event would be
  // missing from the comparison with midicsv.
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) p.file.filters.allowed[k] = true;

  Printed printed;
  IoFailure failure;
  printed.header_passed =
      stream_open_smf(p.file.input, p.file.header, p.files, file.name, failure) == SmfOpening::Opened;
  check_io(failure);
  if (printed.header_passed) {
    set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
    // The name up to its first dot, or all of it when there is none.
    p.selection.selected_name = Text(file.name.substr(0, file.name.find('.')));
    p.listing.listing_line_count = 2;
    p.file.results.first_tempo = 0;
    p.file.input.block_size = INPUT_BLOCK_LARGE;
    if (p.file.header.format == 0) {
      scan_type0(p, ScanFor::Listing);
    } else {
      scan_type1(p, ScanFor::Listing);
      show_track_table(p, p.file.header.format + 1);
    }
    list_to_printer(p);
  }
  // Runs for a refused header too, so both paths end with the same close.
  check_io(stream_close(p.file.input, p.files));
  printed.event_lines = printer.event_lines;
  printed.bytes = printer.bytes_;
  return printed;
}

// The shell answers 127 for a command it cannot find; system() gives it as a wait status.
bool midicsv_present() {
  int status = std::system("command -v midicsv >/dev/null 2>&1");
  // -1 means that no child was started, so there is no wait status to take apart.
  return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Events per track as midicsv reads them, End of Track included.
std::vector<int> midicsv_events(const std::string& path) {
  std::vector<int> events;
  std::string command = "midicsv '" + path + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return events;
  char buffer[4096];
  std::string line;
  while (fgets(buffer, sizeof buffer, pipe) != nullptr) {
    line += buffer;
    // fgets hands over at most 4095 characters at a time, so a long text record is joined from
    // several pieces before it is parsed.
    if (line.empty() || line.back() != '\n') continue;
    int track = 0;
    long time = 0;
    char type[32] = {};
    // Records of track 0 belong to the file as a whole, and Start_track is midicsv's own marker,
    // not an event. The width 31 leaves room for the terminating null.
    if (std::sscanf(line.c_str(), "%d, %ld, %31[A-Za-z_]", &track, &time, type) == 3 && track >= 1 &&
        std::string(type) != "Start_track") {
      // Tracks count from 1. A first record on track 3 gives {0, 0, 1}, so skipped tracks show as
      // 0.
      if (events.size() < static_cast<size_t>(track)) events.resize(static_cast<size_t>(track), 0);
      ++events[static_cast<size_t>(track) - 1];
    }
    line.clear();
  }
  pclose(pipe);
  return events;
}

}  // namespace

TEST(CorpusListing, EveryFileIsScannedAndPrinted) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  std::vector<CorpusFile> files = corpus_files();
  ASSERT_FALSE(files.empty());
  int listed = 0;
  for (const CorpusFile& file : files) {
    SCOPED_TRACE(file.folder + "/" + file.name);
    Printed printed = scan_and_print(file);
    if (!printed.header_passed) continue;
    ++listed;
    EXPECT_GT(printed.bytes, 0u);
  }
  // Refused headers are passed over above, so without this floor a scan that refused every file
  // would pass.
  EXPECT_GT(listed, 150);
}

TEST(CorpusListing, EventLinesPerTrackMatchMidicsv) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  if (!midicsv_present()) GTEST_SKIP() << "needs midicsv (apt-get install midicsv)";
  int compared = 0;
  for (const CorpusFile& file : corpus_files()) {
    if (!file.well_formed()) continue;
    SCOPED_TRACE(file.folder + "/" + file.name);
    Printed printed = scan_and_print(file);
    // A refused header ends the whole test here, while a count mismatch below is reported and the
    // loop goes on.
    ASSERT_TRUE(printed.header_passed);
    std::vector<int> expected = midicsv_events(CORPUS + "/" + file.folder + "/" + file.name);
    // Comparing whole vectors checks the number of tracks as well as each track's count.
    EXPECT_EQ(printed.event_lines, expected);
    ++compared;
  }
  EXPECT_GT(compared, 80);
}
