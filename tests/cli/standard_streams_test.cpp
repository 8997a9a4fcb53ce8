// The command line among the tools beside it: "-" for standard input and
// output, a FIFO read as a stream, a failed standard output as an error, a
// reader that goes away as a quiet end, and files that no option replaces.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

std::string korvane(const std::string& words) { return korvane_binary() + " " + words; }

// A Type 1 file whose listing is far longer than a pipe holds.
std::string long_song() {
  // Even with running status each pair of events takes at least 6 bytes, so 20000 pairs make
  // 120000 or more. That is beyond the usual 64 KiB of a Linux pipe, so a writer is still busy
  // when its reader leaves.
  SmfBuilder song(1, 96);
  song.track().tempo(0, 500000).end_of_track().track();
  for (int i = 0; i < 20000; ++i) song.note_on(0, 0, 60, 64).note_off(24, 0, 60);
  return song.end_of_track().str();
}

}  // namespace

// Each command reads "-" from a pipe and from a file given as standard input
// alike, as it reads the file named.
TEST(CliStandardStreams, EveryCommandReadsStandardInput) {
  TempDirectory dir;
  dir.write_file("song.mid", type1_fixture());
  // A decoy: a program that opened "-" as a path would find this file and fail on it.
  dir.write_file("-", "a file named - is not standard input");
  // For convert the words become "-o - -": the first dash is the output and the second the input.
  for (const char* command : {"list", "info", "info --json", "convert -o -"}) {
    SCOPED_TRACE(command);
    CliRun piped = run_shell(dir.path(), "cat song.mid | " + korvane(std::string(command) + " -"));
    CliRun redirected = run_shell(dir.path(), korvane(std::string(command) + " - <song.mid"));
    EXPECT_EQ(piped.exit_code, 0) << piped.err;
    EXPECT_FALSE(piped.out.empty());
    EXPECT_EQ(piped.out, redirected.out);
  }
  CliRun named = run_shell(dir.path(), korvane("convert -o - song.mid"));
  CliRun piped = run_shell(dir.path(), "cat song.mid | " + korvane("convert -o - -"));
  EXPECT_EQ(piped.out, named.out) << "the same bytes as the file's conversion";
  // Input from a stream and output to a file must give the same bytes as the conversion to
  // standard output.
  EXPECT_EQ(run_shell(dir.path(), korvane("convert -o out.mid - <song.mid")).exit_code, 0);
  EXPECT_EQ(dir.read_file("out.mid"), named.out);
}

// Standard input has no name from which an output's name could be made, so the run is refused with
// 2, the code for a wrong command line, before anything is written.
TEST(CliStandardStreams, ConvertOfStandardInputNeedsAnOutput) {
  TempDirectory dir;
  dir.write_file("song.mid", type1_fixture());
  CliRun run = run_shell(dir.path(), korvane("convert - <song.mid"));
  EXPECT_EQ(run.exit_code, 2);
  EXPECT_NE(run.err.find("standard input (-) needs -o"), std::string::npos) << run.err;
  EXPECT_EQ(dir.names(), (std::vector<std::string>{"song.mid"}));
}

TEST(CliStandardStreams, AFifoIsReadAsAStream) {
  TempDirectory dir;
  dir.write_file("song.mid", type1_fixture());
  ASSERT_EQ(::mkfifo((dir.path() + "/song.fifo").c_str(), 0644), 0);
  // Opening a FIFO waits for the other end, so cat has to run in the background while the program
  // opens it for reading.
  CliRun through_fifo = run_shell(dir.path(), "cat song.mid >song.fifo & " + korvane("info --json song.fifo"));
  CliRun direct = run_shell(dir.path(), korvane("info --json - <song.mid"));
  EXPECT_EQ(through_fifo.exit_code, 0) << through_fifo.err;
  // Cuts the first field, the path, which differs between the two runs; the rest must be equal.
  // This holds as long as neither path has a comma in it.
  auto without_path = [](std::string json) { return json.substr(json.find(",")); };
  EXPECT_EQ(without_path(through_fifo.out), without_path(direct.out));
}

// Writes to /dev/full fail for lack of space. The failure may show only when buffered text is
// flushed, so even a short --help has to check for it before it reports success.
TEST(CliStandardStreams, AFullStandardOutputIsAnError) {
  TempDirectory dir;
  dir.write_file("song.mid", type1_fixture());
  // The words cover help and version texts, listings, JSON reports and MIDI bytes. The convert
  // with an output file still prints its JSON report, so it fails as well.
  for (const char* words : {"--help", "--version", "list --help", "list song.mid", "info song.mid",
                            "info --json song.mid", "convert --json -o out.mid song.mid", "convert -o - song.mid"}) {
    SCOPED_TRACE(words);
    CliRun run = run_shell(dir.path(), korvane(words) + " >/dev/full");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    ::unlink((dir.path() + "/out.mid").c_str());
  }
}

// As cat ends: killed by SIGPIPE, which the shell shows as 141, and nothing said.
TEST(CliStandardStreams, AReaderThatGoesAwayEndsTheProgramQuietly) {
  TempDirectory dir;
  dir.write_file("song.mid", long_song());
  for (const char* words : {"list song.mid", "convert -o - song.mid"}) {
    SCOPED_TRACE(words);
    // A pipeline's exit code is that of its last command, here head, so the program's own is taken
    // from PIPESTATUS, which needs bash. The single quotes keep the outer shell from expanding it.
    CliRun run =
        run_shell(dir.path(), "bash -c '" + korvane(words) + " | head -c 10 >/dev/null; exit ${PIPESTATUS[0]}'");
    EXPECT_EQ(run.exit_code, 128 + SIGPIPE);
    EXPECT_EQ(run.err, "");
  }
}

// --force allows replacing an ordinary file and no more. Each case prepares the folder, runs the
// command and expects exit code 1, with the source's bytes and the folder's names as they were.
TEST(CliStandardStreams, NoOptionReplacesASourceOrWhatIsNotAFile) {
  struct Case {
    const char* words;
    const char* message;
    // Prepares what the case needs in the folder; a lambda without captures converts to this
    // pointer. An ASSERT that fails inside it leaves only the lambda, not the test.
    void (*make)(const std::string& folder);
  };
  // A source is recognised by the file it is and not by its spelling: a detour through sub, a hard
  // link and a symbolic link all lead to song.mid. The links to missing files show that a link is
  // refused even when nothing stands behind it. The last case names no output, so the default
  // song0.mid is met.
  const Case cases[] = {
      {"list --force -o song.mid song.mid", "a source of this run", [](const std::string&) {}},
      {"list --force -o ./sub/../song.mid song.mid", "a source of this run", [](const std::string&) {}},
      {"list --force -o other.mid song.mid", "a source of this run",
       [](const std::string& f) { ASSERT_EQ(::link((f + "/song.mid").c_str(), (f + "/other.mid").c_str()), 0); }},
      {"list --force -o link.txt song.mid", "a source of this run",
       [](const std::string& f) { ASSERT_EQ(::symlink("song.mid", (f + "/link.txt").c_str()), 0); }},
      {"list --force -o pipe.txt song.mid", "a FIFO, never replaced",
       [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/pipe.txt").c_str(), 0644), 0); }},
      {"convert --force -o pipe.mid song.mid", "a FIFO, never replaced",
       [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/pipe.mid").c_str(), 0644), 0); }},
      {"convert --force -o gone.mid song.mid", "a symbolic link, never replaced",
       [](const std::string& f) { ASSERT_EQ(::symlink("nowhere.mid", (f + "/gone.mid").c_str()), 0); }},
      {"convert --force song.mid", "a symbolic link, never replaced",
       [](const std::string& f) { ASSERT_EQ(::symlink("elsewhere.mid", (f + "/song0.mid").c_str()), 0); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    TempDirectory dir;
    const std::string song = type1_fixture();
    dir.write_file("song.mid", song);
    // The path "./sub/../song.mid" resolves only if sub exists.
    ASSERT_EQ(::mkdir((dir.path() + "/sub").c_str(), 0755), 0);
    c.make(dir.path());
    // Taken after make, so that the links and FIFOs it created belong to the expected names.
    std::vector<std::string> names = dir.names();
    CliRun run = run_shell(dir.path(), korvane(c.words));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    EXPECT_EQ(dir.read_file("song.mid"), song);
    // Names alone are compared here; the source's contents are checked just above.
    EXPECT_EQ(dir.names(), names) << "nothing made, nothing replaced";
  }
}
