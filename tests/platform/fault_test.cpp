// Faults of the platform, met by the whole program: a full disk, a folder that
// cannot be written, an input file that vanishes or cannot be read, a printer
// that cannot be opened. Each ends through the one fatal path: the exit screen
// is drawn, the report carries the error number and its meaning, the exit code
// is that number, and a file that was there before keeps its contents.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

class UnopenablePrinter : public MemoryPrinter {
 public:
  int open() override { return ENOENT; }
};

struct Ending {
  int code = -1;
  std::string report;
};

Ending run(Program& p) {
  Ending ending;
  try {
    run_as_program(p, [&] { run_program(p); });
  } catch (const ProgramEnd& end) {
    ending.code = end.exit_code;
    ending.report = end.report;
  }
  return ending;
}

void expect_fatal_end(const Program& p, const Ending& ending, int error) {
  EXPECT_EQ(ending.code, error);
  EXPECT_NE(ending.report.find(std::to_string(error)), std::string::npos) << ending.report;
  EXPECT_NE(ending.report.find(std::strerror(error)), std::string::npos) << ending.report;
  EXPECT_EQ(screen_row_text(p.console, 6, 7, 23), "Vantrell Software") << "the exit screen is drawn first";
  EXPECT_EQ(p.console.cursor_row, 13) << "the report follows from row 13";
}

const Bytes SONG = SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();

}  // namespace

TEST(PlatformFaults, AFullDiskDuringABatchKeepsTheOldOutput) {
  TestProgram t;
  FaultyFileServices files(t.files);
  Program p(t.keys, files, t.printer, {"/CM"});
  t.dir.write_file("SONG.MID", SONG);
  t.dir.write_file("SONG1.MID", std::string("the old output"));
  files.disk_space = 30;
  t.keys.type(" \r\rY");
  expect_fatal_end(p, run(p), ENOSPC);
  EXPECT_EQ(t.dir.read_file("SONG1.MID"), "the old output");
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"SONG.MID", "SONG1.MID"})) << "no temporary file is left";
}

TEST(PlatformFaults, AFolderThatCannotBeWrittenEndsTheConversion) {
  TestProgram t;
  FaultyFileServices files(t.files);
  Program p(t.keys, files, t.printer, {"/CM"});
  t.dir.write_file("SONG.MID", SONG);
  t.dir.write_file("SONG1.MID", std::string("the old output"));
  files.create_error = EACCES;
  t.keys.type(" \rY");
  expect_fatal_end(p, run(p), EACCES);
  EXPECT_EQ(t.dir.read_file("SONG1.MID"), "the old output");
}

TEST(PlatformFaults, AnInputFileThatVanishesOrCannotBeReadIsFatal) {
  struct Case {
    const char* name;
    int open_error, reads_before_error;
  };
  for (Case c : {Case{"gone between the list and the opening", ENOENT, -1}, Case{"a read error", 0, 0}}) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    FaultyFileServices files(t.files);
    Program p(t.keys, files, t.printer);
    t.dir.write_file("SONG.MID", SONG);
    files.open_error = c.open_error;
    files.reads_before_error = c.reads_before_error;
    t.keys.type(" 2\r");  // the information screen, F2, the first file
    expect_fatal_end(p, run(p), c.open_error != 0 ? c.open_error : EIO);
  }
}

TEST(PlatformFaults, APrinterThatCannotBeOpenedEndsTheListing) {
  TestProgram t;
  UnopenablePrinter printer;
  Program p(t.keys, t.files, printer);
  t.dir.write_file("SONG.MID", SONG);
  t.keys.type(" 2\rY");
  expect_fatal_end(p, run(p), ENOENT);
}
