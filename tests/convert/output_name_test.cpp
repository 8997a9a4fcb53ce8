// The output name of a conversion: its default from the source's real name,
// the source's own name refused with a reason, and the question before an
// existing file is replaced, in an automatic run as well.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "listing/conversions.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/conversion_fixture.h"
#include "support/test_program.h"

namespace {

const Bytes TYPE0 = SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes();
const Bytes TYPE1 =
    SmfBuilder(1, 96).track().tempo(0, 500000).end_of_track().track().note_on(0, 1, 62, 64).end_of_track().bytes();

// Opens the file that the list shows as shown_name, as the selection screen
// does, and converts it with the keys; false when the keys ran out.
bool convert(TestProgram& t, const std::string& shown_name, const std::string& keys) {
  Program& p = t.p();
  open_as_selected(p, shown_name);
  t.keys.type(keys);
  if (!run_conversion(p)) return false;
  EXPECT_EQ(p.toolkit.last_key, KEY_BLANK);
  return true;
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

TEST(OutputName, TheDefaultComesFromTheRealNameBehindAnAlias) {
  struct Case {
    const char* real;  // the source as the folder holds it
    const Bytes& source;
    const char* shown;   // its name in the list
    const char* output;  // the default output name
  };
  const Case cases[] = {
      {"my long song name.mid", TYPE0, "MYLONG~1", "MY_LONG1.MID"},  // the alias's own name before
      {"my long song name.mid", TYPE1, "MYLONG~1", "MY_LONG0.MID"},
      {"groove tune 10.mid", TYPE0, "GROOV~10", "GROOVE_1.MID"},  // GROOV~11, another original, before
      {"a.b.mid", TYPE0, "AB~1", "A_B1.MID"},
      {"Song.mid", TYPE0, "SONG", "SONG1.MID"},  // a short name as before
      {"ABCDEFGH.MID", TYPE1, "ABCDEFGH", "ABCDEFG0.MID"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.real);
    TestProgram t;
    // Eleven of a kind, so that one has a two-digit alias.
    if (std::string(c.real).rfind("groove", 0) == 0) {
      for (int n = 1; n <= 11; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "groove tune %02d.mid", n);
        t.dir.write_file(name, TYPE0);
      }
    }
    t.dir.write_file(c.real, c.source);
    ASSERT_EQ(t.files.pc_name_of(c.real), std::string(c.shown) + ".MID");
    std::vector<std::string> before = t.dir.names();
    ASSERT_TRUE(convert(t, c.shown, "\r\r "));
    EXPECT_TRUE(t.dir.exists(c.output)) << t.screen();
    EXPECT_EQ(t.dir.names().size(), before.size() + 1) << "one new file, nothing replaced";
  }
}

TEST(OutputName, TheSourcesOwnNameBringsThePromptBackWithTheReason) {
  TestProgram t;
  t.dir.write_file("SONG.MID", TYPE0);
  ASSERT_TRUE(convert(t, "SONG", "\r\x7fsong\r\x1b"));
  std::string screen = t.screen();
  size_t first = screen.find(" Enter File Name: SONG\n");
  size_t reason = screen.find("\n Same name as the source file\n");
  size_t second = screen.find(" Enter File Name: ", first + 1);
  ASSERT_NE(first, std::string::npos) << screen;
  ASSERT_NE(reason, std::string::npos) << screen;
  EXPECT_LT(first, reason);
  EXPECT_EQ(second, reason + std::string("\n Same name as the source file\n").size()) << "the prompt comes back below";
  EXPECT_EQ(t.keys.bells(), 0);
  EXPECT_EQ(t.dir.names(), std::vector<std::string>{"SONG.MID"});
  EXPECT_EQ(t.p().run_report.count, 0) << "only an automatic run keeps a report";
}

TEST(OutputName, AnAutomaticRunPassesOverAFileWhoseNameIsItsOwnOutputOrLeftWithEsc) {
  struct Case {
    const char* keys;
    RunOutcome outcome;
    size_t reason_lines;
  };
  const Case cases[] = {{"\r", RunOutcome::SameNameAsSource, 1}, {"\x1b", RunOutcome::LeftByUser, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestProgram t;
    t.p().shell.auto_mode = true;
    t.dir.write_file("ABCDEFG1.MID", TYPE0);  // the default is ABCDEFG1 again
    ASSERT_TRUE(convert(t, "ABCDEFG1", c.keys)) << "the prompt does not wait for another name";
    EXPECT_EQ(count_of(t.screen(), " Same name as the source file"), c.reason_lines);
    EXPECT_EQ(t.keys.keys_left(), 0u);
    EXPECT_EQ(t.dir.names(), std::vector<std::string>{"ABCDEFG1.MID"});
    ASSERT_EQ(t.p().run_report.count, 1);
    EXPECT_EQ(t.p().run_report.entries[0].source.str(), "ABCDEFG1.MID");
    EXPECT_EQ(t.p().run_report.entries[0].outcome, c.outcome);
  }
}

TEST(OutputName, AnAutomaticRunAsksBeforeReplacingAnExistingFile) {
  struct Case {
    const char* keys;
    bool replaced;
  };
  const Case cases[] = {{"\rY", true}, {"\rN", false}, {"\r\x1b", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TestProgram t;
    t.p().shell.auto_mode = true;
    t.dir.write_file("A.MID", TYPE0);
    t.dir.write_file("A1.MID", std::string("an original"));
    ASSERT_TRUE(convert(t, "A", c.keys));
    EXPECT_EQ(t.keys.bells(), 1);
    EXPECT_EQ(count_of(t.screen(), " Overwrite Existing File? "), 1u);
    EXPECT_EQ(t.dir.read_file("A1.MID") == "an original", !c.replaced);
    EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"A.MID", "A1.MID"}));
    EXPECT_FALSE(t.p().file_list.stale) << "an automatic run's list stays as it began";
    ASSERT_EQ(t.p().run_report.count, 1);
    const RunReportEntry& entry = t.p().run_report.entries[0];
    EXPECT_EQ(entry.outcome, c.replaced ? RunOutcome::Converted : RunOutcome::KeptExistingFile);
    EXPECT_EQ(entry.output.str(), "A1.MID");
  }
}

// A numbered collection: each default names the first file of the set, which
// is either the source itself or an original that must not be lost.
TEST(OutputName, ANumberedCollectionInAnAutomaticRunLosesNoOriginal) {
  TestProgram t(3, {"/CM"});
  for (const char* name : {"PBMUS000.MID", "PBMUS005.MID", "PBMUS009.MID"}) t.dir.write_file(name, TYPE1);
  t.keys.type(" \r\rN\r\x1b");
  EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
  EXPECT_EQ(t.keys.keys_left(), 0u);
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"PBMUS000.MID", "PBMUS005.MID", "PBMUS009.MID"}));
  EXPECT_EQ(t.dir.read_file("PBMUS000.MID"), std::string(TYPE1.begin(), TYPE1.end()));
  EXPECT_EQ(run_report_text(t.p().run_report),
            "PBMUS000.MID: passed over: same name as the source file\n"
            "PBMUS005.MID: passed over: an existing PBMUS000.MID was kept\n"
            "PBMUS009.MID: passed over: an existing PBMUS000.MID was kept\n"
            "3 files: 0 converted, 3 passed over\n");
}

}  // namespace
