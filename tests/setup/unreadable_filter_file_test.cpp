// A "MidFiltr.CFG" that is there but cannot be read: the program starts with
// the start values and says so once on the status line.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "setup/filters.h"
#include "shell/shell.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

std::string flags(const Program& p) {
  std::string out;
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) out += category_allowed(p.file.filters, k) ? 'A' : 'F';
  return out;
}

const std::string START = "AAAAAAFAAAAAAAAA";

// Notes the status line at every wait for a key.
class StatusWatchingConsole : public ScriptedConsole {
 public:
  uint8_t read_key() override {
    if (screen() != nullptr) status_lines.push_back(screen_row_text(*screen(), 25, 21, 80).str());
    return ScriptedConsole::read_key();
  }
  std::vector<std::string> status_lines;
};

}  // namespace

TEST(UnreadableFilterFile, TheStartValuesAreUsed) {
  struct Case {
    const char* name;
    int open_error, reads_before_error;
    bool readable;
  };
  // The file fills more than one read: line 3 is long, and lines 1 and 2 would filter their categories.
  const std::string contents = "Filter 1\r\nFilter 2\r\n" + std::string(300, 'A') + "\r\nAllow 4\r\n";
  for (Case c :
       {Case{"readable", 0, -1, true}, Case{"not to be opened", EACCES, -1, false},
        Case{"a failing first read", 0, 0, false}, Case{"a failing read after the first lines", 0, 1, false}}) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    FaultyFileServices files(t.files);
    Program p(t.keys, files, t.printer);
    t.dir.write_file("MidFiltr.CFG", contents);
    files.open_error = c.open_error;
    files.reads_before_error = c.reads_before_error;
    EXPECT_EQ(load_filter_settings(p.file.filters, p.files), c.readable);
    // Read, line 3 is no word and lines 5 to 16 are missing: they keep their start values.
    EXPECT_EQ(flags(p), c.readable ? "FF" + START.substr(2) : START);
  }
}

TEST(UnreadableFilterFile, TheProgramStartsAndTheFirstMenuSaysSoOnce) {
  TempDirectory dir;
  StatusWatchingConsole keys;
  MemoryPrinter printer;
  PosixFileServices real(dir.path());
  FaultyFileServices files(real);
  Program p(keys, files, printer);
  dir.write_file("MidFiltr.CFG", std::string("Allow 1\r\n"));
  files.open_error = EACCES;
  keys.type(" 4 ");  // the information screen; F4 in the menu; a key for its message; then the menu again
  EXPECT_THROW(run_until_end(p, [&] { run_program(p); }), ScriptExhausted) << "the program started";
  EXPECT_EQ(flags(p), START);
  ASSERT_EQ(keys.status_lines.size(), 4u);
  std::string note = std::string(FILTER_FILE_UNREADABLE_NOTE);
  EXPECT_EQ(keys.status_lines[0].find(note), std::string::npos) << "the information screen";
  EXPECT_EQ(keys.status_lines[1], note + std::string(60 - note.size(), ' ')) << "the first menu";
  EXPECT_EQ(keys.status_lines[3], std::string(60, ' ')) << "the next menu";
}

TEST(UnreadableFilterFile, LinesOfNeitherWordAreNamedOnceByTheFirstMenu) {
  TempDirectory dir;
  StatusWatchingConsole keys;
  MemoryPrinter printer;
  PosixFileServices files(dir.path());
  Program p(keys, files, printer);
  // Line 2 is a typo; the others are the start values in lower case with LF line ends.
  dir.write_file("MidFiltr.CFG",
                 std::string("filter 1\nalow 2\nallow 3\nallow 4\nallow 5\nallow 6\nfilter 7\nallow 8\n"
                             "allow 9\nallow 10\nallow 11\nallow 12\nallow 13\nallow 14\nallow 15\nallow 16\n"));
  keys.type(" 4 ");
  EXPECT_THROW(run_until_end(p, [&] { run_program(p); }), ScriptExhausted) << "the program started";
  EXPECT_EQ(flags(p), "FA" + START.substr(2)) << "line 2 keeps its start value";
  ASSERT_EQ(keys.status_lines.size(), 4u);
  const std::string note = "MidFiltr.CFG line 2 not Allow/Filter: start value used";
  EXPECT_EQ(keys.status_lines[1], note + std::string(60 - note.size(), ' ')) << "the first menu";
  EXPECT_EQ(keys.status_lines[3], std::string(60, ' ')) << "the next menu";
}
