// `korvane check` and `korvane repair` over small files: the report's forms,
// exit codes, where the output goes and what may never be replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

using Words = std::vector<std::string>;

// A track whose chunk says far more than the file holds: an error at byte 18 of track 1.
std::string damaged_file() {
  // Byte 18 is the chunk's length field, after the 14 bytes of the header chunk and the 4 of
  // "MTrk". The three events take 4 bytes each with their delta times, which gives the 12 bytes
  // the report finds.
  return SmfBuilder(1, 96).track().chunk_length(1000).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().str();
}
// The same events without the forced length. Comparing a repair with this byte for byte shows that
// the length is all that changed.
std::string its_repair() {
  return SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().str();
}

// A fresh directory for each test with one file of each sort: without problems, with an error that
// can be repaired, and without any MIDI header. Outputs of one test can't be in the way of
// another's.
struct Folder {
  TempDirectory dir;
  Folder() {
    dir.write_file("sound.mid", type0_fixture());
    dir.write_file("damaged.mid", damaged_file());
    dir.write_file("text.mid", std::string("not a MIDI file at all"));
  }
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
};

}  // namespace

TEST(CliCheck, NamesEachProblemOnALineAfterThePathAndExitsOneOnAnError) {
  Folder f;
  CliRun sound = run_cli_here({"check", f.at("sound.mid")});
  EXPECT_EQ(sound.exit_code, 0);
  EXPECT_EQ(sound.out, f.at("sound.mid") + ": ok\n");

  // One file with an error sets the exit code for the whole run, yet the files are still reported
  // in the order they were named.
  CliRun both = run_cli_here({"check", f.at("sound.mid"), f.at("damaged.mid")});
  EXPECT_EQ(both.exit_code, 1);
  EXPECT_EQ(both.out, f.at("sound.mid") + ": ok\n" + f.at("damaged.mid") +
                          ":\n  error chunk_past_end (byte 18, track 1): the track's chunk says it holds 1000 bytes, "
                          "but the file ends after 12 of them\n");

  CliRun text = run_cli_here({"check", f.at("text.mid")});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_NE(text.out.find("error not_midi (byte 0)"), std::string::npos) << text.out;

  // A file that can't be read is told on standard error, while problems found inside a readable
  // file are the report itself and go to standard output.
  CliRun missing = run_cli_here({"check", f.at("none.mid")});
  EXPECT_EQ(missing.exit_code, 1);
  EXPECT_NE(missing.err.find("none.mid"), std::string::npos);
}

// A file without problems still gets its object, with an empty list, so a reader can match lines
// to files. A field with no value, like the tick here, is written as null and not left out.
TEST(CliCheck, JsonGivesOneObjectALineWithEveryFieldOfEachProblem) {
  Folder f;
  CliRun run = run_cli_here({"check", "--json", f.at("sound.mid"), f.at("damaged.mid")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "{\"path\":\"" + f.at("sound.mid") + "\",\"problems\":[]}\n{\"path\":\"" + f.at("damaged.mid") +
                         "\",\"problems\":[{\"kind\":\"chunk_past_end\",\"severity\":\"error\",\"offset\":18,"
                         "\"track\":1,\"tick\":null,\"text\":\"the track's chunk says it holds 1000 bytes, but the "
                         "file ends after 12 of them\"}]}\n");
}

TEST(CliCheckRepair, UsageErrorsExitTwo) {
  Folder f;
  // In order: no file named, twice; two options that check does not take; one -o for two sources;
  // and -o together with --out-dir, which both say where the output goes.
  const Words cases[] = {
      {"check"},
      {"repair"},
      {"check", "-o", f.at("x.mid"), f.at("sound.mid")},
      {"check", "--end-notes", f.at("sound.mid")},
      {"repair", "-o", f.at("x.mid"), f.at("sound.mid"), f.at("damaged.mid")},
      {"repair", "-o", f.at("x.mid"), "--out-dir", f.dir.path(), f.at("sound.mid")},
  };
  for (const Words& words : cases) {
    CliRun run = run_cli_here(words);
    EXPECT_EQ(run.exit_code, 2) << words[1];
    EXPECT_NE(run.err.find("korvane " + words[0] + ": "), std::string::npos) << run.err;
  }
  // Asking for help is a success and prints to standard output, unlike the errors above.
  // --end-notes, refused by check, is an option of repair.
  CliRun help = run_cli_here({"repair", "--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.out.find("--end-notes"), std::string::npos);
}

TEST(CliRepair, WritesBesideTheSourceAndReportsEachFixOnStandardError) {
  Folder f;
  CliRun run = run_cli_here({"repair", f.at("damaged.mid"), f.at("sound.mid")});
  // A repaired error counts as success here, although check exits 1 for the same file.
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(f.dir.read_file("damaged-repaired.mid"), its_repair());
  EXPECT_EQ(f.dir.read_file("sound-repaired.mid"), type0_fixture()) << "a file without errors comes back as it was";
  EXPECT_EQ(f.dir.read_file("damaged.mid"), damaged_file());
  EXPECT_EQ(run.err, f.at("damaged.mid") + " -> " + f.at("damaged-repaired.mid") +
                         ": 1 fix\n  chunk_past_end (byte 18, track 1): the chunk's length set to that of its "
                         "events\n" +
                         f.at("sound.mid") + " -> " + f.at("sound-repaired.mid") + ": no errors, written unchanged\n");
  // In this form standard output stays empty; only --json puts the report there.
  EXPECT_EQ(run.out, "");
}

TEST(CliRepair, JsonNamesTheOutputAndTheFixes) {
  Folder f;
  // repair does not make a missing output folder, where convert does. The same command succeeds
  // once the folder is there.
  CliRun run = run_cli_here({"repair", "--json", "--out-dir", f.dir.path() + "/out", f.at("damaged.mid")});
  ASSERT_EQ(run.exit_code, 1) << "the folder does not exist";
  std::filesystem::create_directory(f.dir.path() + "/out");
  run = run_cli_here({"repair", "--json", "--out-dir", f.dir.path() + "/out", f.at("damaged.mid")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "{\"path\":\"" + f.at("damaged.mid") + "\",\"output\":\"" + f.dir.path() +
                         "/out/damaged-repaired.mid\",\"fixes\":[{\"kind\":\"chunk_past_end\",\"severity\":\"error\","
                         "\"offset\":18,\"track\":1,\"tick\":null,\"text\":\"the chunk's length set to that of its "
                         "events\"}]}\n");
  EXPECT_EQ(f.dir.read_file("out/damaged-repaired.mid"), its_repair());
}

TEST(CliRepair, NeverReplacesASourceAndAnExistingOutputOnlyWithForce) {
  Folder f;
  // Contents that no repair would produce, so any write to the file shows.
  f.dir.write_file("damaged-repaired.mid", std::string("keep me"));
  CliRun kept = run_cli_here({"repair", f.at("damaged.mid")});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_NE(kept.err.find("exists (--force replaces it)"), std::string::npos) << kept.err;
  EXPECT_EQ(f.dir.read_file("damaged-repaired.mid"), "keep me");

  CliRun forced = run_cli_here({"repair", "--force", f.at("damaged.mid")});
  EXPECT_EQ(forced.exit_code, 0) << forced.err;
  EXPECT_EQ(f.dir.read_file("damaged-repaired.mid"), its_repair());

  // --force gives leave to replace an earlier output, but not the file being repaired.
  CliRun onto_source = run_cli_here({"repair", "--force", "-o", f.at("damaged.mid"), f.at("damaged.mid")});
  EXPECT_EQ(onto_source.exit_code, 1);
  EXPECT_EQ(f.dir.read_file("damaged.mid"), damaged_file());

  // The output of damaged.mid would be damaged-repaired.mid, which the forced run above left in
  // the folder and which is the second source here. An output therefore has to be checked against
  // all the run's sources, not just its own.
  CliRun onto_other_source =
      run_cli_here({"repair", "--force", "--out-dir", f.dir.path(), f.at("damaged.mid"), f.at("damaged-repaired.mid")});
  EXPECT_EQ(onto_other_source.exit_code, 1);
  EXPECT_NE(onto_other_source.err.find("a source of this run"), std::string::npos) << onto_other_source.err;
}

// Without a header there is nothing to repair from, so the command fails before an output file
// appears.
TEST(CliRepair, AFileWithoutAHeaderIsRefusedAndNothingIsWritten) {
  Folder f;
  CliRun run = run_cli_here({"repair", f.at("text.mid")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_NE(run.err.find("no \"MThd\" header"), std::string::npos) << run.err;
  EXPECT_FALSE(f.dir.exists("text-repaired.mid"));
}
