// Every Standard MIDI File of the shared corpus that Korvane takes (format 0
// or 1, a header that passes the check) is converted in one automatic run of
// the real program fed by a pipe; the outputs are then converted back in a
// second run. tests/convert/check_conversions.py reads every output with
// midicsv and python3-mido and compares it with its source.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/test_program.h"

namespace {

namespace fs = std::filesystem;

const fs::path CORPUS = corpus_folder();
const fs::path CHECKER = fs::path(KORVANE_SOURCE_DIR) / "tests" / "convert" / "check_conversions.py";

std::string read_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// What the program does with a file: 0 or 1 for the conversion it gets, -1 when it is not converted.
int conversion_format(const std::string& bytes) {
  if (bytes.size() < 14 || bytes.compare(0, 8, std::string("MThd\0\0\0\6", 8)) != 0) return -1;
  int format = static_cast<uint8_t>(bytes[8]) << 8 | static_cast<uint8_t>(bytes[9]);
  int tracks = static_cast<uint8_t>(bytes[10]) << 8 | static_cast<uint8_t>(bytes[11]);
  if (tracks > 32767) return -1;
  return format == 0 || format == 1 ? format : -1;
}

bool tool_available(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

std::string shell_quote(const std::string& s) {
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

struct ProgramRun {
  int exit_code = -1;
  std::string log;
};

// The program in automatic mode in the folder: a key for the information
// screen, then Enter at the name prompt of each file it converts.
ProgramRun run_automatic(const fs::path& folder, int conversions, const fs::path& scratch) {
  fs::path keys = scratch / "keys";
  fs::path log = scratch / "run.log";
  {
    std::ofstream out(keys, std::ios::binary);
    out << ' ' << std::string(static_cast<size_t>(conversions), '\r');
  }
  std::string command = "cd " + shell_quote(folder.string()) + " && " + shell_quote(KORVANE_BINARY) + " /CM < " +
                        shell_quote(keys.string()) + " > " + shell_quote(log.string()) + " 2>&1";
  int status = std::system(command.c_str());
  ProgramRun run;
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.log = read_bytes(log);
  return run;
}

void write_filters_all_allowed(const fs::path& folder) {
  std::ofstream out(folder / "MidFiltr.CFG", std::ios::binary);
  for (int k = 1; k <= 16; ++k) out << "Allow " << k << "\r\n";
}

struct Pair {
  std::string source;
  std::string output;
  std::string origin;
};

std::string output_name(const std::string& base, int format) { return base + (format == 0 ? "1" : "0") + ".MID"; }

// Runs the checker over the pairs; returns its report and whether it passed.
bool check_outputs(const fs::path& folder, const std::vector<Pair>& pairs, const fs::path& scratch,
                   std::string& report) {
  fs::path listing = scratch / "pairs.tsv";
  {
    std::ofstream out(listing);
    for (const Pair& p : pairs) out << p.source << '\t' << p.output << '\n';
  }
  fs::path out = scratch / "check.log";
  std::string command = "/usr/bin/python3 " + shell_quote(CHECKER.string()) + " " + shell_quote(folder.string()) + " " +
                        shell_quote(listing.string()) + " > " + shell_quote(out.string()) + " 2>&1";
  int status = std::system(command.c_str());
  report = read_bytes(out);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

TEST(CorpusConvertTest, EveryFileConvertsBothWaysAndReadsBackTheSame) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  if (!tool_available("midicsv --version") && !tool_available("command -v midicsv"))
    GTEST_SKIP() << "needs midicsv (apt-get install midicsv)";
  if (!tool_available("/usr/bin/python3 -c 'import mido'"))
    GTEST_SKIP() << "needs python3-mido (apt-get install python3-mido)";

  TempDirectory first_run, second_run, scratch;
  std::vector<Pair> pairs;
  std::ifstream manifest(CORPUS / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the column names
  int number = 0;
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream s(line);
    for (std::string f; std::getline(s, f, '\t');) fields.push_back(f);
    if (fields.size() < 9) continue;
    fs::path file = CORPUS / fields[8] / fields[0];
    std::string bytes = read_bytes(file);
    int format = conversion_format(bytes);
    if (format < 0) continue;
    // Names of their own: a long name's default output could be its own name or another source's.
    char base[16];
    std::snprintf(base, sizeof base, "C%03d", ++number);
    std::ofstream(fs::path(first_run.path()) / (std::string(base) + ".MID"), std::ios::binary) << bytes;
    pairs.push_back({std::string(base) + ".MID", output_name(base, format), fields[8] + "/" + fields[0]});
  }
  ASSERT_GT(pairs.size(), 100u);
  write_filters_all_allowed(first_run.path());

  ProgramRun run = run_automatic(first_run.path(), static_cast<int>(pairs.size()), scratch.path());
  ASSERT_EQ(run.exit_code, 0) << run.log.substr(run.log.size() > 2000 ? run.log.size() - 2000 : 0);
  std::string report;
  bool passed = check_outputs(first_run.path(), pairs, scratch.path(), report);
  std::string origins;
  for (const Pair& p : pairs) origins += p.source + " = " + p.origin + "\n";
  EXPECT_TRUE(passed) << report << "\nSources:\n" << origins;
  std::printf("%s", report.substr(report.rfind('\n', report.size() - 2) + 1).c_str());

  // The outputs back the other way, in a second run.
  std::vector<Pair> back;
  number = 0;
  for (const Pair& p : pairs) {
    fs::path written = fs::path(first_run.path()) / p.output;
    if (!fs::exists(written)) continue;
    std::string bytes = read_bytes(written);
    char base[16];
    std::snprintf(base, sizeof base, "R%03d", ++number);
    std::ofstream(fs::path(second_run.path()) / (std::string(base) + ".MID"), std::ios::binary) << bytes;
    back.push_back({std::string(base) + ".MID", output_name(base, conversion_format(bytes)), p.origin});
  }
  write_filters_all_allowed(second_run.path());
  run = run_automatic(second_run.path(), static_cast<int>(back.size()), scratch.path());
  ASSERT_EQ(run.exit_code, 0) << run.log.substr(run.log.size() > 2000 ? run.log.size() - 2000 : 0);
  passed = check_outputs(second_run.path(), back, scratch.path(), report);
  EXPECT_TRUE(passed) << report;
  std::printf("%s", report.substr(report.rfind('\n', report.size() - 2) + 1).c_str());
}

}  // namespace
