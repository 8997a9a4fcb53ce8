// What an automatic run reports on standard error once it ends: one line per
// file, the totals, and the files beyond the list.
#include "program/run_report.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "listing/file_list.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

const Bytes TYPE0 = SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes();
const Bytes TYPE1 =
    SmfBuilder(1, 96).track().tempo(0, 500000).end_of_track().track().note_on(0, 1, 62, 64).end_of_track().bytes();

TEST(RunReport, OneLinePerFileThenTheTotals) {
  struct Case {
    const char* source;
    RunOutcome outcome;
    const char* output;
    uint8_t type;
    const char* line;
  };
  const Case cases[] = {
      {"A.MID", RunOutcome::Converted, "A1.MID", 1, "A.MID: converted to A1.MID (Type 1)"},
      {"B.MID", RunOutcome::KeptExistingFile, "B1.MID", 0, "B.MID: passed over: an existing B1.MID was kept"},
      {"C.MID", RunOutcome::SameNameAsSource, "", 0, "C.MID: passed over: same name as the source file"},
      {"D.MID", RunOutcome::NotStandardMidiFile, "", 0, "D.MID: passed over: not a Standard MIDI File"},
      {"E.MID", RunOutcome::TooLarge, "", 0, "E.MID: passed over: 2 GiB or more"},
      {"F.MID", RunOutcome::NotConvertible, "", 0, "F.MID: passed over: neither Type 0, 1 nor 2"},
      {"F2.MID", RunOutcome::TooManyTracks, "", 0, "F2.MID: passed over: more than 32767 tracks"},
      {"G.MID", RunOutcome::LeftByUser, "", 0, "G.MID: passed over: left with Esc"},
      {"H.MID", RunOutcome::Converted, "H0.MID", 0, "H.MID: converted to H0.MID (Type 0)"},
      // Names that would set the terminal's title or forge a line are quoted and escaped.
      {"\x1b]0;x\a.MID", RunOutcome::Converted, "\x1b]0;x\a1.MID", 1,
       "''$'\\033'']0;x'$'\\a''.MID': converted to ''$'\\033'']0;x'$'\\a''1.MID' (Type 1)"},
      {"A\nB.MID", RunOutcome::KeptExistingFile, "A\nB1.MID", 1,
       "'A'$'\\n''B.MID': passed over: an existing 'A'$'\\n''B1.MID' was kept"},
  };
  auto report = std::make_unique<RunReport>();
  std::string expected;
  for (const Case& c : cases) {
    record_run_outcome(*report, Text(c.source), c.outcome, Text(c.output), c.type);
    expected += std::string(c.line) + "\n";
  }
  EXPECT_EQ(run_report_text(*report), expected + "11 files: 3 converted, 8 passed over\n");

  auto single = std::make_unique<RunReport>();
  EXPECT_EQ(run_report_text(*single), "0 files: 0 converted, 0 passed over\n");
  record_run_outcome(*single, Text("A.MID"), RunOutcome::Converted, Text("A1.MID"), 1);
  single->not_reached = 1;
  EXPECT_EQ(run_report_text(*single),
            "A.MID: converted to A1.MID (Type 1)\n"
            "1 file: 1 converted, 0 passed over\n"
            "1 file not reached (the list holds the first 999)\n");
}

// The list holds 999 files, what three digits select; an automatic run's
// report counts the ones beyond.
TEST(RunReport, TheFilesBeyondTheListAreCountedAsNotReached) {
  for (bool automatic : {false, true}) {
    SCOPED_TRACE(automatic ? "automatic" : "by hand");
    TestProgram t;
    t.p().shell.auto_mode = automatic;
    for (int n = 1; n <= 1001; ++n) {
      char name[16];
      std::snprintf(name, sizeof name, "F%04d.MID", n);
      t.dir.write_file(name, "x");
    }
    t.p().file_list.count = build_file_list(t.p());
    EXPECT_EQ(t.p().file_list.count, 999);
    EXPECT_EQ(t.p().file_list.names[999].str(), "F0999");
    EXPECT_TRUE(t.p().file_list.truncated);
    EXPECT_EQ(t.p().file_list.left_out, 2);
    EXPECT_EQ(t.p().run_report.not_reached, automatic ? 2 : 0);
  }
}

// The real program over a folder, its keys from a pipe: nothing stalls at a
// source whose default name is its own, no original is replaced without Y,
// and standard error holds the report once the run has ended.
TEST(RunReport, APipedAutomaticRunReportsEachFileOnStandardError) {
  TempDirectory dir;
  dir.write_file("A.MID", TYPE0);
  dir.write_file("A1.MID", TYPE1);  // an original, not an output
  dir.write_file("ABCDEFG1.MID", TYPE0);
  dir.write_file("my long song name.mid", TYPE0);
  dir.write_file("NOTES.MID", TYPE1);
  // The information screen; A: Enter, N keeps A1; A1: Enter; ABCDEFG1: Enter
  // (passed over); MYLONG~1: Enter; NOTES: Enter.
  dir.write_file("keys", std::string(" \rN\r\r\r\r"));
  std::string command = "cd '" + dir.path() + "' && '" + KORVANE_BINARY + "' /CM < keys > screen.log 2> errors.log";
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << dir.read_file("errors.log");
  EXPECT_EQ(dir.read_file("errors.log"),
            "A.MID: passed over: an existing A1.MID was kept\n"
            "A1.MID: converted to A10.MID (Type 0)\n"
            "ABCDEFG1.MID: passed over: same name as the source file\n"
            "MYLONG~1.MID: converted to MY_LONG1.MID (Type 1)\n"
            "NOTES.MID: converted to NOTES0.MID (Type 0)\n"
            "5 files: 3 converted, 2 passed over\n");
  EXPECT_EQ(dir.read_file("A1.MID"), std::string(TYPE1.begin(), TYPE1.end()));
  EXPECT_EQ(dir.names(),
            (std::vector<std::string>{"A.MID", "A1.MID", "A10.MID", "ABCDEFG1.MID", "MY_LONG1.MID", "NOTES.MID",
                                      "NOTES0.MID", "errors.log", "keys", "my long song name.mid", "screen.log"}));
}

}  // namespace
