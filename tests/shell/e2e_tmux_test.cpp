// The real program end to end: in a tmux pane of 80 x 25, typed at as a user
// would, and through pipes as a batch.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "smf/smf_builder.h"
#include "support/test_program.h"
#include "support/tmux_session.h"

namespace {

// The build has to define KORVANE_BINARY as a string literal. The commands below put the path in
// single quotes, so it must not contain one itself.
const std::string BINARY = KORVANE_BINARY;

}  // namespace

TEST(EndToEnd, InATerminalFromTheTitleToTheExitScreenLeftBelowThePrompt) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());

  // The program draws on its own time, so each step first waits for a text that proves the screen
  // is there; only then are single rows read.
  ASSERT_TRUE(tmux.wait_for_text("Vantrell Korvane Utility Software")) << tmux.text();
  // rfind(text, 0) == 0 means that the row starts with the text.
  EXPECT_EQ(tmux.row(1).rfind("  Vantrell Korvane Utility  1.0.1.", 0), 0u) << tmux.text();
  EXPECT_NE(tmux.row(9).find("Vantrell Korvane Utility Software"), std::string::npos) << tmux.text();
  EXPECT_NE(tmux.row(11).find("Korvane.Exe  Version 1.0.1."), std::string::npos) << tmux.text();
  EXPECT_TRUE(tmux.wait_for([&] { return tmux.row(25).find("Press any key to Continue") != std::string::npos; }));
  EXPECT_EQ(tmux.row(2).rfind("▌", 0), 0u) << "the frame's half blocks";

  // A key ends the title wait; the information screen then takes keys once its pause is over.
  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  // Each item is padded to 28 characters, the inner width of its box. With a border and 24 blanks
  // on each side, plus the two frame halves, a row comes to the pane's 80 columns.
  const char* items[] = {" F1 = About this Program    ", " F2 = List Midi Sequences   ", " F3 = Convert Midi Files    ",
                         " F4 = Modify Midi Sequences ", " F5 = Setup Filters & Drums "};
  for (int i = 0; i < 5; ++i) {
    int row = tmux.row_of(items[i]);
    // row_of() gives 0 for a text that is not on the screen, so rows count from 1. Stopping here
    // keeps the checks on the rows above and below from using a meaningless row.
    ASSERT_NE(row, 0) << items[i] << "\n" << tmux.text();
    EXPECT_EQ(tmux.row(row), std::string("▌                        │") + items[i] + "│                        ▐");
    EXPECT_NE(tmux.row(row - 1).find("┌────────────────────────────┐"), std::string::npos);
    EXPECT_NE(tmux.row(row + 1).find("└────────────────────────────┘"), std::string::npos);
  }

  tmux.keys("F4");
  ASSERT_TRUE(tmux.wait_for_text(" Function Not Available in this Version")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Press any key to Continue"));
  tmux.keys("Space");
  // The message has to be gone before the menu is checked, as the key is handled some time after
  // it is sent.
  ASSERT_TRUE(tmux.wait_for([&] { return !tmux.shows("Function Not Available"); })) << tmux.text();
  EXPECT_TRUE(tmux.shows(items[3])) << "the menu is whole again";

  tmux.keys("Escape");
  // The question offers N, so the y sent next is what lets the program end.
  ASSERT_TRUE(tmux.wait_for_text("Do you want to Exit this Program? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();

  // The exit screen stays on the terminal, the prompt below it.
  int box_top = tmux.row_of("╔══");
  ASSERT_NE(box_top, 0) << tmux.text();
  EXPECT_EQ(tmux.row(box_top).rfind("    ╔", 0), 0u) << tmux.text();
  // The box holds four lines at box_top + 1 to + 4, which puts its bottom edge at box_top + 5.
  EXPECT_NE(tmux.row(box_top + 1).find("Vantrell Software"), std::string::npos) << tmux.text();
  EXPECT_NE(tmux.row(box_top + 5).find("╚══"), std::string::npos) << tmux.text();
  EXPECT_EQ(tmux.row_of("Press ESC to Exit"), 0) << "the program's own screen is gone";
  EXPECT_GE(tmux.row_of("exit=0"), 13) << tmux.text();
  EXPECT_GT(tmux.row_of("exit=0"), box_top + 5);
}

TEST(EndToEnd, AFailingPrinterEndsTheProgramWithTheExitScreenAndTheReportBelowIt) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  // A small valid song, the only one in the directory, so that Enter in the file list has
  // something to select and the listing gets as far as the printer.
  dir.write_file("SONG.MID", SmfBuilder(1, 96)
                                 .track()
                                 .tempo(0, 500000)
                                 .end_of_track()
                                 .track()
                                 .note_on(0, 0, 60, 64)
                                 .note_off(96, 0, 60)
                                 .end_of_track()
                                 .bytes());
  // A printer that takes nothing: a device whose every write fails.
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "' --printer=/dev/full");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for_text("Vantrell Korvane Utility Software")) << tmux.text();
  ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for_text(" Select A File: ")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text("Send Listing to Printer?")) << tmux.text();
  tmux.keys("y");
  // Writing to /dev/full fails with ENOSPC, which is 28 on Linux.
  ASSERT_TRUE(tmux.wait_for_text("exit=28")) << "the error number is the exit code: " << tmux.text();
  int report = tmux.row_of("Error 28: No space left on device");
  EXPECT_GE(report, 13) << tmux.text();
  // The maker's name is one row below the top of the exit box, so seven rows from it to the report
  // put the report three rows below the box's bottom edge.
  EXPECT_NE(tmux.row(report - 7).find("Vantrell Software"), std::string::npos)
      << "the exit screen above it: " << tmux.text();
  EXPECT_FALSE(dir.exists("korvane-printout.txt"));
}

TEST(EndToEnd, CtrlCInTheTerminalEndsTheProgramAndGivesTheTerminalBack) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  // The shell survives the Ctrl+C that ends the program, as an interactive one does.
  TmuxSession tmux(dir, "trap 'true' INT\nenv LANG=C.UTF-8 '" + BINARY +
                            "'\nstatus=$?\nstty -a | tr ' ' '\\n' | grep -x -e icanon -e echo\n(exit $status)");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for_text("Vantrell Korvane Utility Software")) << tmux.text();
  tmux.keys("C-c");
  // 130 is 128 + 2, the usual shell code for an end by SIGINT.
  ASSERT_TRUE(tmux.wait_for_text("exit=130")) << tmux.text();
  EXPECT_EQ(tmux.row_of("Press any key to Continue"), 0) << tmux.text();
  EXPECT_NE(tmux.row_of("icanon"), 0) << "line editing is back on: " << tmux.text();
  EXPECT_NE(tmux.row_of("echo"), 0) << tmux.text();
}

TEST(EndToEnd, PipedKeysRunABatchOnTheTerminalScreen) {
  if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
  TempDirectory dir;
  // The doubled backslashes leave \r for printf to turn into Enter. Only the input is a pipe here;
  // the output is still the pane, so the screens are drawn.
  TmuxSession tmux(dir, "printf ' \\r\\r' | env LANG=C.UTF-8 '" + BINARY + "' /CM");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();
  EXPECT_NE(tmux.row_of("Vantrell Software"), 0) << "the exit screen stays: " << tmux.text();
  EXPECT_GE(tmux.row_of("exit=0"), 13);
}

namespace {

struct PipedRun {
  int exit_code;
  std::string output, errors;
};

// Runs the binary with its standard input, output and error all pipes or files.
PipedRun run_piped(const TempDirectory& dir, const std::string& input_command, const std::string& arguments) {
  // A pipeline's status is that of its last command, so the exit code belongs to the binary and
  // not to input_command. The cd comes first, so both output files and whatever the program writes
  // land in the test's directory.
  std::string command =
      "cd '" + dir.path() + "' && " + input_command + " | '" + BINARY + "' " + arguments + " >.stdout 2>.stderr";
  int status = std::system(command.c_str());
  // -1 stands for a shell that did not exit normally and matches none of the expected codes.
  PipedRun run{WIFEXITED(status) ? WEXITSTATUS(status) : -1, dir.read_file(".stdout"), dir.read_file(".stderr")};
  // Both files are removed after they are read, so that dir.names() shows only what the program
  // left behind.
  std::remove((dir.path() + "/.stdout").c_str());
  std::remove((dir.path() + "/.stderr").c_str());
  return run;
}

}  // namespace

TEST(EndToEnd, PipedKeysRunUnattendedAndDrawNothing) {
  TempDirectory dir;
  PipedRun run = run_piped(dir, "printf ' \\r\\r'", "/CM");
  EXPECT_EQ(run.exit_code, 0) << run.errors;
  EXPECT_EQ(run.output, "") << "nothing is drawn when the output is no terminal";
  // The directory is empty, so the automatic run finds nothing to convert and still ends with code
  // 0.
  EXPECT_EQ(run.errors, "0 files: 0 converted, 0 passed over\n") << "only the automatic run's report";
  EXPECT_TRUE(dir.names().empty()) << "no printer file, nothing written";
}

TEST(EndToEnd, PipedKeysThatEndTooSoonEndTheProgramWithAMessage) {
  TempDirectory dir;
  // The first two commands send no byte at all; the third sends a lone Esc, after which the
  // program still needs input and finds the end of it.
  for (const char* input : {"printf ''", "true", "printf '\\033'"}) {
    PipedRun run = run_piped(dir, input, "");
    EXPECT_EQ(run.exit_code, 3) << input;
    EXPECT_EQ(run.errors, "korvane: the keyboard input ended\n") << input;
  }
}

TEST(EndToEnd, HelpVersionAndUnknownOptionsNeverTouchTheScreen) {
  TempDirectory dir;
  // "true" sends no keys, so an option that went on to wait for one would end with code 3, as in
  // the test above.
  PipedRun version = run_piped(dir, "true", "--version");
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.output, "korvane 1.0.1.\n");
  PipedRun help = run_piped(dir, "true", "--help");
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_NE(help.output.find("--printer=FILE"), std::string::npos) << help.output;
  // No Esc byte means that no terminal control sequence slipped into the help text.
  EXPECT_EQ(help.output.find('\x1b'), std::string::npos);
  PipedRun wrong = run_piped(dir, "true", "--colour");
  // Code 2 keeps a wrong option apart from the 3 for ended input, and the message goes to the
  // error output alone.
  EXPECT_EQ(wrong.exit_code, 2);
  EXPECT_EQ(wrong.output, "");
  EXPECT_NE(wrong.errors.find("unknown option --colour"), std::string::npos) << wrong.errors;
}
