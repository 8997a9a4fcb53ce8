// Check and repair over the shared corpus. The damaged files: check names a
// problem in each one the manifest describes as damaged, and repair writes
// files that midicsv and mido read, that check finds sound, and that hold at
// least the notes mido reads of the source. The real files that midicsv and
// mido read alike: check finds no error, and repair gives them back as they are.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "repair/smf_repair.h"
#include "support/corpus.h"
#include "support/test_program.h"

namespace {

const std::filesystem::path CORPUS = corpus_folder();
const std::string READERS = std::string(KORVANE_SOURCE_DIR) + "/tests/repair/readers.py";

std::string readers_missing() {
  if (std::system("command -v midicsv >/dev/null 2>&1") != 0) return "needs midicsv";
  if (std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") != 0) return "needs python3-mido";
  return "";
}

std::vector<uint8_t> bytes_of(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Findings of the manifest's scan that the format allows: they alone make no file damaged.
bool allowed_finding(const std::string& finding) {
  for (const char* allowed : {"4-byte deltas", "max delta", "zero-length non-EOT metas", "non-standard meta types",
                              "SMPTE", "format 0 with 1 tracks"})
    if (finding.find(allowed) != std::string::npos) return true;
  return false;
}

// The manifest describes a file as damaged when mido refuses it, or when its
// scan found anything the format does not allow.
bool described_as_damaged(const std::string& note) {
  if (note.find("FAIL") != std::string::npos) return true;
  size_t scan = note.find("[scan: ");
  if (scan == std::string::npos) return false;
  std::string findings = note.substr(scan + 7, note.find(']', scan) - scan - 7);
  std::stringstream list(findings);
  for (std::string finding; std::getline(list, finding, ';');)
    if (!allowed_finding(finding)) return true;
  return false;
}

// The manifest's rows of one folder: file name and note.
std::map<std::string, std::string> manifest_notes(const std::string& folder) {
  std::map<std::string, std::string> notes;
  std::ifstream in(CORPUS / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> fields;
    std::stringstream row(line);
    for (std::string field; std::getline(row, field, '\t');) fields.push_back(field);
    if (fields.size() >= 9 && fields[8] == folder) notes[fields[0]] = fields[7];
  }
  return notes;
}

std::string kinds_of(const std::vector<Problem>& problems) {
  std::string kinds;
  for (const Problem& p : problems) kinds += std::string(" ") + problem_kind_name(p.kind);
  return kinds;
}

bool has_kind(const std::vector<Problem>& problems, ProblemKind kind) {
  for (const Problem& p : problems)
    if (p.kind == kind) return true;
  return false;
}

std::string command_output(const std::string& command, int& status) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  for (size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, got);
  status = pclose(pipe);
  return text;
}

}  // namespace

TEST(CorpusRepair, CheckNamesAProblemInEveryFileTheManifestDescribesAsDamaged) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  int damaged = 0;
  for (const auto& [name, note] : manifest_notes("edge")) {
    if (!described_as_damaged(note)) continue;
    ++damaged;
    EXPECT_FALSE(check_smf(bytes_of(CORPUS / "edge" / name)).problems.empty()) << name << ": " << note;
  }
  EXPECT_GT(damaged, 50);
  std::fprintf(stderr, "%d files described as damaged\n", damaged);
}

TEST(CorpusRepair, RepairedDamagedFilesAreReadByMidicsvAndMidoWithTheirNotes) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  if (std::string why = readers_missing(); !why.empty()) GTEST_SKIP() << why;
  TempDirectory out;
  std::string list;
  int files = 0;
  int rewritten = 0;
  int unchanged = 0;
  int refused = 0;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS / "edge")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++files;
    std::vector<uint8_t> source = bytes_of(entry.path());
    CheckResult found = check_smf(source);
    RepairResult repaired = repair_smf(source);
    if (!repaired.repaired) {
      EXPECT_TRUE(has_kind(found.problems, ProblemKind::not_midi));
      ++refused;
      continue;
    }
    CheckResult after = check_smf(repaired.bytes);
    EXPECT_FALSE(after.has_error()) << kinds_of(after.problems);
    EXPECT_EQ(repair_smf(repaired.bytes).bytes, repaired.bytes) << "repairing again changes nothing";
    if (repaired.bytes == source) {
      EXPECT_FALSE(found.has_error());
      ++unchanged;
      // A chunk of an unknown type is allowed, and the file comes back with it, though these readers refuse it.
      if (has_kind(found.problems, ProblemKind::unknown_chunk)) continue;
    } else {
      EXPECT_TRUE(found.has_error());
      ++rewritten;
    }
    out.write_file(name, repaired.bytes);
    list += entry.path().string() + "\t" + out.path() + "/" + name + "\n";
  }
  out.write_file(".pairs", list);
  int status = -1;
  std::string report = command_output("/usr/bin/python3 " + READERS + " repairs '" + out.path() + "/.pairs'", status);
  std::string problems;
  int notes_source = 0;
  int notes_kept = 0;
  std::stringstream lines(report);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("notes ")) {
      problems += line + "\n";
      continue;
    }
    std::stringstream fields(line.substr(6));
    std::string file, from, to;
    fields >> file >> from >> to;
    if (from != "-" && to != "-") notes_source += std::stoi(from), notes_kept += std::stoi(to);
  }
  EXPECT_EQ(status, 0) << problems;
  EXPECT_EQ(problems, "");
  std::fprintf(
      stderr,
      "%d files of the damaged folder: %d repaired, %d unchanged, %d not MIDI; %d notes mido reads kept as %d\n", files,
      rewritten, unchanged, refused, notes_source, notes_kept);
}

TEST(CorpusRepair, RealFilesThatMidicsvAndMidoReadAlikeAreSoundAndComeBackAsTheyAre) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  if (std::string why = readers_missing(); !why.empty()) GTEST_SKIP() << why;
  std::string command = "/usr/bin/python3 " + READERS + " agree";
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS / "real"))
    command += " '" + entry.path().string() + "'";
  int status = -1;
  std::stringstream agreed(command_output(command, status));
  int files = 0;
  for (std::string path; std::getline(agreed, path);) {
    SCOPED_TRACE(path);
    ++files;
    std::vector<uint8_t> source = bytes_of(path);
    CheckResult found = check_smf(source);
    EXPECT_FALSE(found.has_error()) << kinds_of(found.problems);
    RepairResult repaired = repair_smf(source);
    EXPECT_EQ(repaired.bytes, source);
    EXPECT_TRUE(repaired.fixes.empty());
  }
  EXPECT_GT(files, 40);
}

// Cuts of every damaged file, at 24 places spread over it and at each of its
// first 40 bytes, are read to their end without a fault (the sanitizers
// watch), and what repair writes of them is sound.
TEST(CorpusRepair, EveryCutOfTheDamagedFilesRepairsToASoundFile) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  for (const auto& entry : std::filesystem::directory_iterator(CORPUS / "edge")) {
    SCOPED_TRACE(entry.path().filename().string());
    std::vector<uint8_t> bytes = bytes_of(entry.path());
    std::vector<size_t> cuts;
    for (size_t i = 0; i < 40 && i < bytes.size(); ++i) cuts.push_back(i);
    for (size_t k = 1; k <= 24; ++k) cuts.push_back(bytes.size() * k / 25);
    for (size_t length : cuts) {
      std::span<const uint8_t> cut(bytes.data(), length);
      check_smf(cut);
      RepairResult repaired = repair_smf(cut, {.end_notes = true});
      if (!repaired.repaired) continue;
      EXPECT_FALSE(check_smf(repaired.bytes).has_error()) << "cut at " << length;
    }
  }
}
