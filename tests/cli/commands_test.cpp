// The commands run in this process over small files: exit codes, failures in
// a batch, the no-replace rules, jobs, the report, the listing's forms.
#include "cli/commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <string>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

using Words = std::vector<std::string>;

// A temporary directory and the command lines over it. Tests name files by their short names, and
// at() gives the path that both the command and the expected messages use.
struct Batch {
  TempDirectory dir;
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  // Takes the words by value, so one list of options can serve several runs. The files go after
  // the options, in the order given.
  Words with(Words words, const std::vector<std::string>& names) const {
    for (const std::string& n : names) words.push_back(at(n));
    return words;
  }
};

}  // namespace

TEST(CliCommands, UsageErrorsExitTwoAndNameTheCommandsHelp) {
  Batch b;
  b.dir.write_file("a.mid", type0_fixture());
  struct Case {
    Words words;
    const char* error_part;
  };
  // Settings files that can't be read count as usage errors too, not as failures of a source. Most
  // cases name a source that could be converted, so a setting checked too late would leave an
  // output behind.
  const Case cases[] = {
      {{"convert"}, "no file named"},
      {{"info", "--bogus", b.at("a.mid")}, "unknown option --bogus"},
      {{"info", "--charset", "no-such-charset-anywhere", b.at("a.mid")}, "unknown character set"},
      {{"list", "--charset", "no-such-charset-anywhere", b.at("a.mid")}, "unknown character set"},
      {{"convert", "--filters", b.at("missing.cfg"), b.at("a.mid")}, "cannot read"},
      {{"convert", "--drum-channel", "10", "--drum-map", b.at("missing.drm"), b.at("a.mid")}, "drum map"},
  };
  for (const Case& c : cases) {
    CliRun run = run_cli_here(c.words);
    EXPECT_EQ(run.exit_code, CLI_EXIT_USAGE) << c.error_part;
    EXPECT_NE(run.err.find(c.error_part), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_EQ(b.dir.names(), (std::vector<std::string>{"a.mid"})) << "nothing was converted";
  CliRun help = run_cli_here({"convert", "--help"});
  EXPECT_EQ(help.exit_code, CLI_EXIT_DONE);
  EXPECT_NE(help.out.find("Usage: korvane convert"), std::string::npos);
}

TEST(CliCommands, ABatchGoesOnPastFilesItCannotReadAndNamesEach) {
  Batch b;
  b.dir.write_file("good0.mid", type0_fixture());
  b.dir.write_file("text.mid", "just some words, no MIDI data at all");
  b.dir.write_file("good1.mid", type1_fixture());
  b.dir.write_file("type3.mid", SmfBuilder(3, 96).track().end_of_track().str());
  // The good files stand among the bad ones: good1.mid comes after two failures, so it is
  // converted only if the batch goes on.
  Words names = {"good0.mid", "text.mid", "missing.mid", "good1.mid", "type3.mid"};
  for (const char* command : {"convert", "info", "list"}) {
    CliRun run = run_cli_here(b.with({command}, names));
    EXPECT_EQ(run.exit_code, CLI_EXIT_FAILED) << command;
    for (const char* bad : {"text.mid", "missing.mid", "type3.mid"})
      EXPECT_NE(run.err.find(b.at(bad) + ": "), std::string::npos) << command << " names " << bad << ":\n" << run.err;
    EXPECT_NE(run.err.find("not a Standard MIDI File"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No such file or directory"), std::string::npos) << run.err;
  }
  // An output's name is the source's with the new type's digit added: good0.mid is Type 0 and
  // becomes good01.mid, good1.mid is Type 1 and becomes good10.mid.
  EXPECT_TRUE(b.dir.exists("good01.mid"));
  EXPECT_TRUE(b.dir.exists("good10.mid"));
  // --force is needed because the convert run in the loop has already written both outputs. With
  // the bad files gone, the exit code is that of success.
  CliRun good = run_cli_here(b.with({"convert", "--force"}, {"good0.mid", "good1.mid"}));
  EXPECT_EQ(good.exit_code, CLI_EXIT_DONE) << good.err;
}

TEST(CliCommands, NoExistingFileIsReplacedWithoutForceAndNoSourceEver) {
  Batch b;
  b.dir.write_file("song.mid", type0_fixture());
  // song.mid is Type 0, so song1.mid is the name its conversion would get.
  b.dir.write_file("song1.mid", "an older file of that name");
  CliRun kept = run_cli_here(b.with({"convert"}, {"song.mid"}));
  EXPECT_EQ(kept.exit_code, CLI_EXIT_FAILED);
  EXPECT_NE(kept.err.find("exists"), std::string::npos) << kept.err;
  EXPECT_EQ(b.dir.read_file("song1.mid"), "an older file of that name");

  ::chmod(b.at("song1.mid").c_str(), 0600);
  CliRun forced = run_cli_here(b.with({"convert", "--force"}, {"song.mid"}));
  EXPECT_EQ(forced.exit_code, CLI_EXIT_DONE) << forced.err;
  EXPECT_EQ(b.dir.read_file("song1.mid").substr(0, 4), "MThd");
  // The mode was narrowed to 0600 before the forced run, since a file newly created with common
  // settings would be readable by others as well. The mask 0777 drops the file type bits.
  struct stat st {};
  ASSERT_EQ(::stat(b.at("song1.mid").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u) << "the replaced file's permissions stay";

  // A hard link is the same file under a second name. Comparing paths would miss it, and writing
  // through alias.mid would overwrite the source.
  ASSERT_EQ(::link(b.at("song.mid").c_str(), b.at("alias.mid").c_str()), 0);
  std::string source = b.dir.read_file("song.mid");
  for (const char* output : {"song.mid", "alias.mid"}) {
    CliRun own = run_cli_here({"convert", "--force", "-o", b.at(output), b.at("song.mid")});
    EXPECT_EQ(own.exit_code, CLI_EXIT_FAILED) << output;
    EXPECT_NE(own.err.find("source"), std::string::npos) << own.err;
  }
  EXPECT_EQ(b.dir.read_file("song.mid"), source);

  // This run has no --force, and song1.mid now holds the forced conversion, so it must still begin
  // with "MThd" afterwards.
  CliRun listing = run_cli_here({"list", "-o", b.at("song1.mid"), b.at("song.mid")});
  EXPECT_EQ(listing.exit_code, CLI_EXIT_FAILED) << "a listing's output is kept as well";
  EXPECT_EQ(b.dir.read_file("song1.mid").substr(0, 4), "MThd");
}

// The same sources are converted in two directories, with one job and with six. Outputs, exit
// codes and both streams must match in full, so reports have to come out in the order of the files
// and not in the order the jobs finish.
TEST(CliCommands, JobsGiveTheSameOutputsAndReportsAsOneJob) {
  Batch one;
  Batch many;
  Words names;
  for (int i = 0; i < 14; ++i) {
    std::string name = "f" + std::to_string(i) + ".mid";
    // File 5 is broken, the other odd ones are Type 1 and the even ones Type 0. The seed changes
    // notes from file to file, so an output that ends up under another file's name would show.
    std::string bytes = i == 5  ? std::string("RIFF broken")
                        : i % 2 ? type1_fixture(uint8_t(i))
                                : type0_fixture(uint8_t(i));
    one.dir.write_file(name, bytes);
    many.dir.write_file(name, bytes);
    names.push_back(name);
  }
  // Two names that meet in one output folder: the later one fails, whatever the jobs.
  for (Batch* b : {&one, &many}) {
    ::mkdir(b->at("sub").c_str(), 0755);
    // Seed 40 gives this f2.mid other bytes than the first one has. If the jobs decided which of
    // the two is kept, the outputs of the two runs would differ.
    b->dir.write_file("sub/f2.mid", type0_fixture(40));
    ::mkdir(b->at("out").c_str(), 0755);
  }
  names.push_back("sub/f2.mid");
  for (bool json : {false, true}) {
    // The empty words at 2 and 4 are filled in before each run with the output folder and the
    // number of jobs. A separate folder matters: f1.mid is Type 1 and becomes f10.mid, which
    // beside the sources is the name of another source.
    Words options = {"convert", "--out-dir", "", "-j", ""};
    if (json) options.push_back("--json");
    // Text and JSON runs get folders of their own, so the second pass does not meet the outputs of
    // the first.
    options[2] = one.at(json ? "out/json" : "out/text");
    options[4] = "1";
    ::mkdir(options[2].c_str(), 0755);
    CliRun a = run_cli_here(one.with(options, names));
    options[2] = many.at(json ? "out/json" : "out/text");
    options[4] = "6";
    ::mkdir(options[2].c_str(), 0755);
    CliRun b = run_cli_here(many.with(options, names));
    EXPECT_EQ(a.exit_code, CLI_EXIT_FAILED);
    EXPECT_EQ(b.exit_code, a.exit_code);
    // The two directories have different paths, which the reports contain. Putting one path in
    // place of the other leaves only real differences to compare.
    auto same_paths = [&](std::string text) {
      for (size_t at; (at = text.find(many.dir.path())) != std::string::npos;)
        text.replace(at, many.dir.path().size(), one.dir.path());
      return text;
    };
    EXPECT_EQ(same_paths(b.out), a.out) << json;
    EXPECT_EQ(same_paths(b.err), a.err) << json;
    EXPECT_NE(a.err.find("is also that of"), std::string::npos) << a.err;
    std::string folder = json ? "out/json" : "out/text";
    std::vector<std::string> outputs = names_in(one.at(folder));
    EXPECT_EQ(names_in(many.at(folder)), outputs);
    // Fifteen names were given, f0 to f13 and sub/f2; without f5 and the later f2, 13 outputs
    // remain.
    EXPECT_EQ(outputs.size(), 13u) << "every file but the broken one and the later f2";
    for (const std::string& n : outputs)
      EXPECT_EQ(many.dir.read_file(folder + "/" + n), one.dir.read_file(folder + "/" + n)) << n;
  }
}

TEST(CliCommands, ToTypePassesOverFilesAlreadyOfIt) {
  Batch b;
  b.dir.write_file("zero.mid", type0_fixture());
  b.dir.write_file("one.mid", type1_fixture());
  CliRun run = run_cli_here(b.with({"convert", "--to", "0"}, {"zero.mid", "one.mid"}));
  // Passing over a file is not a failure, so the run still ends as done.
  EXPECT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
  EXPECT_NE(run.err.find(b.at("zero.mid") + ": passed over: already Type 0"), std::string::npos) << run.err;
  EXPECT_FALSE(b.dir.exists("zero1.mid"));
  EXPECT_TRUE(b.dir.exists("one0.mid"));
}

TEST(CliCommands, SettingsFromTheFilterFileAndTheCommandLineReachTheOutput) {
  Batch b;
  b.dir.write_file("song.mid", type0_fixture());
  // Category 1 filtered and 7 allowed by the file; --allow 1 puts 1 back, --filter 2 takes volume out.
  std::string filters;
  // Line k of the file sets category k, here with the CR LF line ends that the file may have.
  for (int k = 1; k <= 16; ++k) filters += std::string(k == 1 ? "Filter " : "Allow ") + std::to_string(k) + "\r\n";
  b.dir.write_file("my filters.cfg", filters);
  struct Case {
    Words options;
    std::string left_out;  // the report's line of what was left out, or "" for none
  };
  // The fixture holds one event for each of these lines: a program change in category 1 and the
  // volume controller in category 2. Its controller 91 is the one event of category 7.
  const std::string program = "  left out: 1 of category 1 ProgChng\n";
  const std::string volume = "  left out: 1 of category 2 VolPed\n";
  // Options work on top of the filter file and read from left to right: --filter all and then
  // --allow 2-16 leaves only category 1 filtered. The opposite order is tested by --allow all
  // --filter 2, so applying one kind of option before the other would fail one of the two.
  const Case cases[] = {
      {{}, ""},  // nothing is lost without a filter option
      {{"--filter", "7"}, "  left out: 1 of category 7 Others\n"},
      {{"--filters", b.at("my filters.cfg")}, program},
      {{"--filters", b.at("my filters.cfg"), "--allow", "1", "--filter", "2"}, volume},
      {{"--filters", b.at("my filters.cfg"), "--allow", "all"}, ""},
      {{"--filter", "all", "--allow", "2-16"}, program},
      {{"--allow", "all", "--filter", "2"}, volume},
      {{"--filter", "all"}, "  left out: 1 of category 1 ProgChng, 1 of category 2 VolPed, 1 of category 7 Others\n"},
  };
  // Eight cases share five keys. Where two cases leave out the same events by different options,
  // their outputs are compared byte for byte.
  std::map<std::string, std::string> output_of;  // by what was left out
  for (const Case& c : cases) {
    Words words = {"convert", "--force"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    // Each case writes song1.mid again, hence --force.
    CliRun run = run_cli_here(b.with(words, {"song.mid"}));
    ASSERT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
    size_t line = run.err.find('\n');
    // The report's first line tells of the conversion, and the line that starts with "  changed"
    // comes after any line of what was left out. The text between them is empty when nothing was
    // filtered.
    EXPECT_EQ(run.err.substr(line + 1, run.err.find("  changed") - line - 1), c.left_out) << run.err;
    std::string output = b.dir.read_file("song1.mid");
    // try_emplace keeps the output already stored under a key, so a later case is compared with
    // the first one of its group.
    auto [known, added] = output_of.try_emplace(c.left_out, output);
    EXPECT_EQ(known->second, output) << "the same settings, the same output: " << c.left_out;
  }
  EXPECT_EQ(output_of.size(), 5u) << "other settings, another output";
}

TEST(CliCommands, AFilterFilesLinesOfNeitherWordAreToldOnceNamingTheFileAndTheLines) {
  Batch b;
  b.dir.write_file("song.mid", type0_fixture());
  std::string lines;  // LF line ends, lower case: read as the screen program reads them
  for (int k = 1; k <= 16; ++k) lines += std::string(k == 1 ? "filter " : "allow ") + std::to_string(k) + "\n";
  struct Case {
    std::string file;
    std::string said;  // standard error before the report
  };
  const Case cases[] = {
      {lines, ""},
      {lines.substr(0, lines.find("allow 3")) + "Alow 3\n" + lines.substr(lines.find("allow 4")),
       "korvane convert: " + b.at("f.cfg") +
           ": line 3 is neither Allow nor Filter: category 3 keeps its start value\n"},
      {lines.substr(0, lines.find("allow 15")),
       "korvane convert: " + b.at("f.cfg") +
           ": lines 15, 16 are neither Allow nor Filter: categories 15, 16 keep their start values\n"},
  };
  for (const Case& c : cases) {
    b.dir.write_file("f.cfg", c.file);
    CliRun run = run_cli_here(b.with({"convert", "--force", "--filters", b.at("f.cfg")}, {"song.mid"}));
    EXPECT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
    // All that stands before the song's own report is compared, so a warning given twice, or one
    // for the first file, would fail.
    EXPECT_EQ(run.err.substr(0, run.err.find(b.at("song.mid") + ": converted")), c.said);
    EXPECT_NE(run.err.find("left out: 1 of category 1 ProgChng\n"), std::string::npos) << run.err;
  }
}

TEST(CliCommands, TheCurrentFoldersFilterFileIsTheScreenProgramsOnly) {
  TempDirectory dir;
  dir.write_file("song.mid", type0_fixture());
  std::string every_category_filtered;
  for (int k = 1; k <= 16; ++k) every_category_filtered += "Filter " + std::to_string(k) + "\r\n";
  dir.write_file("MidFiltr.CFG", every_category_filtered);
  // The real binary runs here because the test depends on the current folder, which run_shell sets
  // with cd. Had the file been picked up, the fixture's program change and controllers would be
  // left out.
  CliRun run = run_shell(dir.path(), korvane_binary() + " convert song.mid");
  EXPECT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
  EXPECT_EQ(run.err.find("left out"), std::string::npos) << run.err;
  // The first run has written song1.mid, so the second needs --force.
  CliRun applied = run_shell(dir.path(), korvane_binary() + " convert --force --filters MidFiltr.CFG song.mid");
  EXPECT_NE(applied.err.find("left out: 1 of category 1"), std::string::npos) << "named, it applies:\n" << applied.err;
}

TEST(CliCommands, AMissingOutputFolderIsMadeWithItsParentsOnce) {
  Batch b;
  b.dir.write_file("a.mid", type0_fixture());
  b.dir.write_file("b.mid", type1_fixture());
  // Neither new nor deeper exists yet, and the path ends in a slash. Both sources then use the one
  // folder that was made.
  CliRun made = run_cli_here(b.with({"convert", "--out-dir", b.at("new/deeper/")}, {"a.mid", "b.mid"}));
  EXPECT_EQ(made.exit_code, CLI_EXIT_DONE) << made.err;
  EXPECT_EQ(names_in(b.at("new/deeper")), (std::vector<std::string>{"a1.mid", "b0.mid"}));

  // A folder that cannot be made is one failure of the run, named with the step, and nothing is converted.
  b.dir.write_file("plain", "a file, not a folder");
  // plain is a file, so no folder can be made below it. Two sources are named, but the expected
  // text is a single line.
  CliRun failed = run_cli_here(b.with({"convert", "--out-dir", b.at("plain/sub")}, {"a.mid", "b.mid"}));
  EXPECT_EQ(failed.exit_code, CLI_EXIT_FAILED);
  EXPECT_EQ(failed.err, "korvane convert: making the folder " + b.at("plain/sub") + ": Not a directory\n");
}

TEST(CliCommands, SkipExistingKeepsOutputsThatExistAndCountsThemDone) {
  Batch b;
  b.dir.write_file("a.mid", type0_fixture());
  b.dir.write_file("b.mid", type1_fixture());
  // Only a.mid has an output already. b.mid has none, so one run covers both a kept file and a
  // converted one.
  b.dir.write_file("a1.mid", "an earlier run's output");
  struct Case {
    Words options;
    std::string err;
    std::string out;
  };
  // Plain runs tell of the kept file on standard error, --json tells of it on standard output, and
  // --quiet does not mention it.
  const Case cases[] = {
      {{}, b.at("a.mid") + ": kept the existing " + b.at("a1.mid") + "\n", ""},
      {{"--quiet"}, "", ""},
      {{"--json"}, "", R"({"path":")" + b.at("a.mid") + R"(","status":"kept","output":")" + b.at("a1.mid") + "\"}\n"},
  };
  for (const Case& c : cases) {
    Words words = {"convert", "--skip-existing"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    CliRun run = run_cli_here(b.with(words, {"a.mid", "b.mid"}));
    EXPECT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
    EXPECT_EQ(b.dir.read_file("a1.mid"), "an earlier run's output");
    EXPECT_TRUE(b.dir.exists("b0.mid")) << "the rest of the batch is converted";
    // Only the start of each stream is compared, since a report for b.mid can follow.
    EXPECT_EQ(run.err.substr(0, c.err.size()), c.err) << run.err;
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << run.out;
    // Left in place, b0.mid would count as existing in the next case and b.mid would not be
    // converted again.
    std::remove(b.at("b0.mid").c_str());
  }
  // The two options ask for opposite things when an output exists, so together they are a usage
  // error.
  CliRun both = run_cli_here(b.with({"convert", "--skip-existing", "--force"}, {"a.mid"}));
  EXPECT_EQ(both.exit_code, CLI_EXIT_USAGE) << both.err;
}

TEST(CliCommands, TheDrumMapRenumbersTheDrumChannelsNotesOnly) {
  Batch b;
  b.dir.write_file("song.mid", type0_fixture());
  b.dir.write_file("kit.drm", [] {
    // A drum map is 80 bytes of name, padded with spaces, and then one byte for each of the 128
    // note numbers. This one changes only 36, to 35.
    std::string map(80, ' ');
    map.replace(0, 8, "Test kit");
    for (int n = 0; n < 128; ++n) map += static_cast<char>(n == 36 ? 35 : n);
    return map;
  }());
  CliRun run = run_cli_here(b.with({"convert", "--drum-channel", "10", "--drum-map", b.at("kit.drm")}, {"song.mid"}));
  ASSERT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
  EXPECT_NE(run.err.find("2 notes renumbered by the drum map"), std::string::npos) << "note on and off:\n" << run.err;
  std::string output = b.dir.read_file("song1.mid");
  // 0x99 is a note on for channel 10, 0x23 is note 35 and 0x5A the velocity 90 that the fixture
  // gave note 36.
  EXPECT_NE(output.find("\x99\x23\x5A"), std::string::npos) << "channel 10's note 36 is 35";
  // With channel 1 as the drum channel, its only note is 60, which the map leaves as it is. The
  // output gets a name of its own because song1.mid exists by now.
  CliRun other = run_cli_here(
      b.with({"convert", "-o", b.at("other.mid"), "--drum-channel", "1", "--drum-map", b.at("kit.drm")}, {"song.mid"}));
  EXPECT_EQ(other.err.find("renumbered"), std::string::npos) << "channel 1 has no note 36:\n" << other.err;
}

TEST(CliCommands, TheProgressLineShowsOnATerminalOnlyAndIsClearedAtTheEnd) {
  Batch b;
  for (const char* name : {"a.mid", "b.mid", "c.mid"}) b.dir.write_file(name, type1_fixture());
  for (bool terminal : {false, true}) {
    StringSink out;
    StringSink err;
    // run_cli_here says that there is no terminal, so the streams are set up here with that choice
    // open.
    CliStreams streams{out, err, terminal, 2};
    EXPECT_EQ(run_cli(b.with({"info"}, {"a.mid", "b.mid", "c.mid"}), streams), CLI_EXIT_DONE);
    // The position is compared with 0 because the progress line must be the first thing written on
    // a terminal. A carriage return and ESC [ K go back to the line's start and clear it, so each
    // new state replaces the one before.
    EXPECT_EQ(err.text.find("\r\x1b[K0/3 files, 0 files/s, " + b.at("a.mid")) == 0, terminal) << err.text;
    if (terminal) {
      // The clearing sequence is four bytes long: the carriage return, ESC, [ and K.
      EXPECT_EQ(err.text.substr(err.text.size() - 4), "\r\x1b[K") << "cleared at the end";
    }
    EXPECT_EQ(out.text.find("\x1b"), std::string::npos) << "nothing of it on standard output";
  }
}

// The size used is 2147483648 bytes, one more than an int32_t holds and the smallest that the
// message speaks of.
TEST(CliCommands, AFileOfTwoGibibytesOrMoreIsAFailureWithItsReason) {
  Batch b;
  b.dir.write_file("huge.mid", type0_fixture());
  // A sparse file: its size is all that is read before it is refused.
  ASSERT_EQ(::truncate(b.at("huge.mid").c_str(), off_t{1} << 31), 0);
  for (const char* command : {"info", "convert", "list"}) {
    CliRun run = run_cli_here(b.with({command}, {"huge.mid"}));
    EXPECT_EQ(run.exit_code, CLI_EXIT_FAILED) << command;
    // The whole of standard error is compared, so the three commands must give the same single
    // line, which begins with the program's name alone.
    EXPECT_EQ(run.err, "korvane: " + b.at("huge.mid") + ": too large: 2 GiB or more\n") << command;
  }
}
