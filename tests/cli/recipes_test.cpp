// The README's recipes for whole trees, run as written on a scratch tree:
// find and xargs, and GNU parallel on this machine's own login.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

// The tree the recipes run on, with a reference output made by one run for each file. Names with
// blanks and extensions in mixed case are there to test the quoting and the matching of the
// recipes.
struct ScratchTree {
  TempDirectory dir;
  std::vector<std::string> sources;  // relative to the tree
  ScratchTree() {
    // Parents come before their children, because mkdir makes one level at a time.
    for (const char* folder : {"in", "in/a b", "in/c", "in/c/d", "one", "xargs", "parallel"})
      ::mkdir((dir.path() + "/" + folder).c_str(), 0755);
    const struct {
      const char* name;
      std::string bytes;
    } files[] = {{"in/a b/first song.mid", type0_fixture(1)},
                 {"in/a b/Second.MID", type1_fixture(2)},
                 {"in/c/third.Mid", type0_fixture(3)},
                 {"in/c/d/fourth.mid", type1_fixture(4)},
                 {"in/c/d/fifth.mid", type0_fixture(5)}};
    for (const auto& f : files) {
      dir.write_file(f.name, f.bytes);
      sources.push_back(f.name);
    }
    // Must not be picked up: an extra input would add an error or an output.
    dir.write_file("in/c/notes.txt", "not a MIDI file, not named *.mid");
  }
  // Each output as one run of one file writes it.
  std::vector<std::string> expected_names() {
    std::vector<std::string> names;
    for (const std::string& s : sources) {
      // All outputs land in one flat folder, so the sources' names must stay distinct there.
      CliRun one = run_shell(dir.path(), korvane_binary() + " convert --quiet --out-dir one " + quoted(s));
      EXPECT_EQ(one.exit_code, 0) << one.err;
    }
    return names_in(dir.path() + "/one");
  }
  // Compares the set of names first, so an extra output fails as well as a missing one, then the
  // bytes. Call expected_names before it, since that fills the "one" folder.
  void expect_same_outputs(const std::string& folder, const std::vector<std::string>& names) {
    EXPECT_EQ(names_in(dir.path() + "/" + folder), names) << folder;
    for (const std::string& n : names)
      EXPECT_EQ(dir.read_file(folder + "/" + n), dir.read_file("one/" + n)) << folder << "/" << n;
  }
};

}  // namespace

TEST(CliRecipes, FindAndXargsConvertAWholeTree) {
  ScratchTree tree;
  std::vector<std::string> names = tree.expected_names();
  ASSERT_EQ(names.size(), 5u);
  // The names are separated by zero bytes, which keeps "a b/first song.mid" one argument; xargs
  // adds them after the options.
  CliRun run = run_shell(tree.dir.path(), "find in -iname '*.mid' -print0 | xargs -0 " + korvane_binary() +
                                              " convert --quiet --out-dir xargs");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.err, "");
  tree.expect_same_outputs("xargs", names);
}

TEST(CliRecipes, GnuParallelSpreadsATreeOverLogins) {
  if (::access("/usr/bin/parallel", X_OK) != 0) GTEST_SKIP() << "needs GNU parallel (apt-get install parallel)";
  ScratchTree tree;
  std::vector<std::string> names = tree.expected_names();
  // The login ":" is this machine, reached without ssh, and -X puts several files into one run.
  // Each run keeps to one job because parallel spreads the work itself.
  CliRun run =
      run_shell(tree.dir.path(), "find in -iname '*.mid' -print0 | parallel -0 -X --sshlogin : " + korvane_binary() +
                                     " convert --quiet -j 1 --out-dir parallel");
  EXPECT_EQ(run.exit_code, 0) << run.err;
  tree.expect_same_outputs("parallel", names);
}
