// Over the real files of the corpus, the command line gives what the screen
// program gives the same file: the printed listing's bytes and the automatic
// conversion's output, byte for byte. Both run the real binary, each in a
// folder of its own with the file as SONG.MID.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "support/corpus.h"
#include "support/test_program.h"

namespace {

const std::string CORPUS = corpus_folder().string();
// The keys of a printed listing of the first file, and of an automatic conversion.
const std::string LIST_KEYS = std::string(
                                  " 2\x7f"
                                  "1\r") +
                              "Y" + std::string(40, 'N') + "\x1b\x1bY";
const std::string CONVERT_KEYS = " " + std::string(8, '\r');

std::vector<std::string> corpus_files() {
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::recursive_directory_iterator(CORPUS)) {
    std::string name = e.path().filename().string();
    if (e.is_regular_file() && !name.ends_with(".tsv") && !name.ends_with(".md")) files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A folder holding the file as SONG.MID and nothing else.
struct SongFolder {
  TempDirectory dir;
  explicit SongFolder(const std::string& source) { std::filesystem::copy_file(source, dir.path() + "/SONG.MID"); }
  std::string screen(const std::string& keys, const std::string& words) {
    dir.write_file(".keys", keys);
    run_shell(dir.path(), korvane_binary() + " --printer=.printout " + words + " <.keys");
    std::remove((dir.path() + "/.keys").c_str());
    return dir.exists(".printout") ? dir.read_file(".printout") : std::string();
  }
  // The files the run wrote besides the source.
  std::vector<std::string> outputs() {
    std::vector<std::string> names;
    for (const std::string& n : names_in(dir.path()))
      if (n != "SONG.MID" && n[0] != '.') names.push_back(n);
    return names;
  }
};

}  // namespace

TEST(CliCorpus, ListAndConvertGiveTheScreenProgramsBytes) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  int converted = 0;
  for (const std::string& source : corpus_files()) {
    SongFolder screen_list(source);
    std::string printout = screen_list.screen(LIST_KEYS, "");
    SongFolder command_list(source);
    CliRun list = run_shell(command_list.dir.path(), korvane_binary() + " list SONG.MID");
    EXPECT_EQ(list.out, printout) << source;
    EXPECT_EQ(list.exit_code, printout.empty() ? 1 : 0) << source << ": " << list.err;

    SongFolder screen_convert(source);
    screen_convert.screen(CONVERT_KEYS, "/CM");
    SongFolder command_convert(source);
    // The screen program starts with category 7 filtered; the command line keeps everything unless told.
    CliRun convert = run_shell(command_convert.dir.path(), korvane_binary() + " convert -j 1 --filter 7 SONG.MID");
    std::vector<std::string> expected = screen_convert.outputs();
    ASSERT_EQ(command_convert.outputs(), expected) << source << ": " << convert.err;
    for (const std::string& n : expected)
      EXPECT_EQ(command_convert.dir.read_file(n), screen_convert.dir.read_file(n)) << source << " " << n;
    EXPECT_EQ(convert.exit_code, expected.empty() ? 1 : 0) << source << ": " << convert.err;
    converted += expected.empty() ? 0 : 1;
  }
  EXPECT_GT(converted, 150);
}

// Every line of info --json is a JSON object with the file's path, and its
// error when the file could not be read; the header values are those of the file.
TEST(CliCorpus, InfoJsonIsValidJsonForEveryFile) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  TempDirectory dir;
  std::string list;
  for (const std::string& source : corpus_files()) list += quoted(source) + " ";
  CliRun info = run_shell(dir.path(), korvane_binary() + " info --json " + list + " >info.json");
  EXPECT_EQ(info.exit_code, 1) << "the corpus holds files that are no MIDI files";
  dir.write_file(
      "check.py",
      "import json, sys\n"
      "ok = failed = 0\n"
      "for line in open('info.json', encoding='utf-8'):\n"
      "    o = json.loads(line)\n"
      "    assert 'path' in o, line\n"
      "    if 'error' in o:\n"
      "        failed += 1\n"
      "        continue\n"
      "    rows = o['rows']\n"
      "    assert all(r['notes'] >= 0 and r['channel'] in [None] + list(range(1, 17)) for r in rows), line\n"
      "    assert all(r['description'] is None or r['description'] == r['description'].rstrip() for r in rows)\n"
      "    assert o['seconds'] >= 0 and all(t['bpm'] > 0 for t in o['tempos']), line\n"
      "    assert o['tempo'] > 0 and o['division'] >= 0, line\n"
      "    ok += 1\n"
      "print(ok, failed)\n");
  CliRun check = run_shell(dir.path(), "python3 check.py");
  ASSERT_EQ(check.exit_code, 0) << check.err;
  int ok = 0;
  int failed = 0;
  ASSERT_EQ(std::sscanf(check.out.c_str(), "%d %d", &ok, &failed), 2) << check.out;
  EXPECT_EQ(size_t(ok + failed), corpus_files().size());
  EXPECT_GT(ok, 150);
  EXPECT_GT(failed, 0);
}

// The jobs of a run share nothing but the report's order: the whole corpus
// converted on eight threads gives the bytes, the reports and the exit status
// that one thread gives.
TEST(CliCorpus, ManyJobsWriteWhatOneJobWrites) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  std::string sources;
  for (const std::string& source : corpus_files()) sources += quoted(source) + " ";
  TempDirectory dir;
  CliRun one = run_shell(dir.path(), korvane_binary() + " convert --json -j 1 --out-dir one " + sources);
  CliRun many = run_shell(dir.path(), korvane_binary() + " convert --json -j 8 --out-dir many " + sources);
  EXPECT_EQ(many.exit_code, one.exit_code);
  EXPECT_EQ(many.err, one.err);
  // The reports name each output by its path: the folders' names differ, nothing else.
  std::string reports = many.out;
  for (size_t at = reports.find("many/"); at != std::string::npos; at = reports.find("many/", at))
    reports.replace(at, 5, "one/");
  EXPECT_EQ(reports, one.out);
  const std::vector<std::string> outputs = names_in(dir.path() + "/one");
  EXPECT_GT(outputs.size(), 150u);
  ASSERT_EQ(names_in(dir.path() + "/many"), outputs);
  for (const std::string& name : outputs)
    EXPECT_EQ(dir.read_file("many/" + name), dir.read_file("one/" + name)) << name;
}
