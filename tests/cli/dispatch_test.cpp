// The first word selects the command-line program; a first word that looks
// meant as a command (a typing slip, a file's name) is a usage error; every
// other command line starts the screen program as before, whatever words follow.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "base/version.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

TEST(CliDispatch, TheFirstWordSelectsTheCommandLineOrIsAUsageError) {
  constexpr int SCREEN_PROGRAM = 3;  // the screen program's end when the piped keys run out
  struct Case {
    const char* words;
    int exit_code;
    std::string said;  // part of standard error
  };
  const Case cases[] = {
      {"list", 2, "no file named"},
      {"info --json", 2, "no file named"},
      {"convert -j 2", 2, "no file named"},
      {"lsit song.mid", 2, "korvane: unknown command 'lsit'; did you mean 'list'?\n"},
      {"infor song.mid", 2, "unknown command 'infor'; did you mean 'info'?"},
      {"conver", 2, "unknown command 'conver'; did you mean 'convert'?"},
      {"cnvrt", 2, "did you mean 'convert'?"},
      {"lists", 2, "did you mean 'list'?"},
      {"LIST", 2, "unknown command 'LIST'; did you mean 'list'?"},
      {"song.mid", 2, "\n  korvane list 'song.mid'\n  korvane info 'song.mid'\n  korvane convert 'song.mid'\n"},
      {"'my song.mid' /CM", 2, "korvane: 'my song.mid' is a file, not a command"},
      {"songs", 2, "is a folder, not a command; to convert its MIDI files:\n  korvane convert 'songs'/*.mid\n"},
      {"/CM list", SCREEN_PROGRAM, ""},
      {"/cm", SCREEN_PROGRAM, ""},
      {"--printer-raw info", SCREEN_PROGRAM, ""},
      {"hello", SCREEN_PROGRAM, ""},
      {"missing.mid", SCREEN_PROGRAM, ""},
      {"", SCREEN_PROGRAM, ""},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    dir.write_file("song.mid", "");
    dir.write_file("my song.mid", "");
    std::filesystem::create_directory(dir.path() + "/songs");
    // No keys: the screen program ends when it waits for its first one.
    CliRun run = run_shell(dir.path(), korvane_binary() + " " + c.words + " </dev/null");
    EXPECT_EQ(run.exit_code, c.exit_code) << c.words << "\n" << run.err;
    EXPECT_NE(run.err.find(c.said), std::string::npos) << c.words << "\n" << run.err;
    if (c.exit_code == 2) {
      EXPECT_EQ(run.out, "") << c.words;
    }
  }
}

TEST(CliDispatch, DashCapitalVIsTheVersion) {
  TempDirectory dir;
  for (const char* option : {"-V", "--version"}) {
    CliRun run = run_shell(dir.path(), korvane_binary() + " " + option + " </dev/null");
    EXPECT_EQ(run.exit_code, 0) << option;
    EXPECT_EQ(run.out, std::string("korvane ") + PROGRAM_VERSION + "\n") << option;
  }
}
