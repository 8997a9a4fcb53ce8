// Only the first word selects the command-line program; every other command
// line starts the screen program as before, whatever words follow.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_run.h"
#include "support/test_program.h"

TEST(CliDispatch, TheFirstWordAloneSelectsTheCommandLine) {
  struct Case {
    const char* words;
    bool command_line;
  };
  const Case cases[] = {
      {"list", true},      {"info --json", true},         {"convert -j 2", true}, {"LIST", false},
      {"/CM list", false}, {"--printer-raw info", false}, {"lists", false},       {"", false},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    // No keys: the screen program ends when it waits for its first one.
    CliRun run = run_shell(dir.path(), korvane_binary() + " " + c.words + " </dev/null");
    bool usage = run.exit_code == 2 && run.err.find("no file named") != std::string::npos;
    EXPECT_EQ(usage, c.command_line) << c.words << ": exit " << run.exit_code << "\n" << run.err;
    if (!c.command_line) {
      EXPECT_EQ(run.exit_code, 3) << c.words << ": the piped keys ended";
    }
  }
}
