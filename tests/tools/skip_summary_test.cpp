// tools/skip_summary.py on small results files in ctest's JUnit form: the one
// line that ends a test run, counting the tests that did not run by reason.
#include <gtest/gtest.h>

#include <string>

#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

const std::string SCRIPT = std::string(KORVANE_SOURCE_DIR) + "/tools/skip_summary.py";

// A test GoogleTest skipped, with its output as ctest keeps it.
std::string gtest_skipped(const std::string& name, const std::string& message) {
  return "<testcase name=\"" + name + "\" classname=\"" + name + "\" time=\"0.01\" status=\"notrun\">\n" +
         "<skipped message=\"SKIP_REGULAR_EXPRESSION_MATCHED\" />\n<system-out>Running main()\n" + "[ RUN      ] " +
         name + "\n/src/tests/x_test.cpp:12: Skipped\n" + message + "\n[  SKIPPED ] " + name +
         " (0 ms)\n[  SKIPPED ] 1 test, listed below:\n[  SKIPPED ] " + name + "\n</system-out>\n</testcase>\n";
}

const std::string PASSED =
    "<testcase name=\"A.Passes\" classname=\"A.Passes\" time=\"0.1\" status=\"run\"><system-out>[  PASSED  ] 1 "
    "test.</system-out></testcase>\n";
const std::string FAILED =
    "<testcase name=\"A.Fails\" classname=\"A.Fails\" time=\"0.1\" status=\"fail\"><failure message=\"\"/>"
    "<system-out>[  FAILED  ] A.Fails</system-out></testcase>\n";
const std::string DISABLED =
    "<testcase name=\"A.Off\" classname=\"A.Off\" time=\"0\" status=\"disabled\"><system-out>Disabled</system-out>"
    "</testcase>\n";
const std::string NO_EXECUTABLE =
    "<testcase name=\"A.Gone\" classname=\"A.Gone\" time=\"0\" status=\"notrun\"><skipped message=\"Unable to find "
    "executable\"/><system-out>Unable to find executable: /build/gone</system-out></testcase>\n";
const std::string CORPUS_MISSING = "needs the corpus at /work/shared/corpus (set KORVANE_CORPUS)";

std::string results(const std::string& testcases) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuite name=\"(empty)\" tests=\"9\">\n" + testcases +
         "</testsuite>\n";
}

}  // namespace

TEST(SkipSummary, CountsTheTestsThatDidNotRunByReason) {
  struct Case {
    const char* what;
    std::string testcases;
    const char* line;
  };
  const Case cases[] = {
      {"nothing skipped", PASSED + FAILED, "skipped 0\n"},
      {"one reason, one test", PASSED + gtest_skipped("B.Root", "needs a non-root user (permissions)"),
       "skipped 1: 1 needs a non-root user (permissions)\n"},
      {"equal reasons counted together, the most frequent first",
       gtest_skipped("B.Parallel", "needs GNU parallel") + gtest_skipped("C.One", CORPUS_MISSING) + PASSED +
           gtest_skipped("C.Two", CORPUS_MISSING) + gtest_skipped("C.Three", CORPUS_MISSING),
       "skipped 4: 3 need the corpus at /work/shared/corpus (set KORVANE_CORPUS), 1 needs GNU parallel\n"},
      {"a message over lines, escaped in the XML, or of another form",
       gtest_skipped("D.Lines", "needs a &lt;terminal&gt;\nof 80 columns") + gtest_skipped("D.Other", "no tmux here"),
       "skipped 2: 1 needs a <terminal> of 80 columns, 1 (\"no tmux here\")\n"},
      {"skipped with no message", gtest_skipped("E.Silent", ""), "skipped 1: 1 (\"no reason given\")\n"},
      {"disabled, or not run by ctest", DISABLED + NO_EXECUTABLE + FAILED,
       "skipped 2: 1 disabled, 1 (\"Unable to find executable: /build/gone\")\n"},
  };
  TempDirectory dir;
  for (const Case& c : cases) {
    dir.write_file("results.xml", results(c.testcases));
    CliRun run = run_shell(dir.path(), "python3 '" + SCRIPT + "' results.xml");
    EXPECT_EQ(run.exit_code, 0) << c.what << ": " << run.err;
    EXPECT_EQ(run.out, c.line) << c.what;
  }
}

TEST(SkipSummary, SaysSoWhenTheResultsCannotBeRead) {
  TempDirectory dir;
  dir.write_file("cut.xml", results(PASSED).substr(0, 80));
  for (const char* name : {"missing.xml", "cut.xml"}) {
    CliRun run = run_shell(dir.path(), "python3 '" + SCRIPT + "' " + name);
    EXPECT_EQ(run.exit_code, 1) << name;
    EXPECT_EQ(run.out.rfind(std::string("skipped: no test results in '") + name + "'", 0), 0u) << run.out;
  }
}
