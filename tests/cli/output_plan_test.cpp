/*
 * Checks how an input's output path is made and how the outputs of one run are kept apart from its
 * sources and from each other. default_output_path is tested by itself on source, type and folder.
 * OutputPlan takes the whole run's sources first and is then asked by index: an empty answer
 * grants the output, any other text is the reason for refusing it.
 */
#include "cli/output_plan.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "support/test_program.h"

TEST(CliOutputPlan, DefaultNamesGoBesideTheSourceWithTheTypeMark) {
  struct Case {
    const char* source;
    int type;
    const char* out_dir;
    const char* output;
  };
  // The type goes before the last extension, so a.b.mid with type 1 gives a.b1.mid. A .mid keeps
  // its case, .rmi gives way to .mid, and a name with no extension gains one.
  const Case cases[] = {
      {"song.mid", 1, "", "song1.mid"},
      {"SONG.MID", 0, "", "SONG0.MID"},
      {"dir/Take 2.Mid", 1, "", "dir/Take 21.Mid"},
      {"/abs/long name here.mid", 0, "", "/abs/long name here0.mid"},
      {"dir/take.rmi", 0, "", "dir/take0.mid"},
      {"dir/noext", 1, "", "dir/noext1.mid"},
      {"dir/.hidden", 1, "", "dir/.hidden1.mid"},
      {"a.b.mid", 1, "", "a.b1.mid"},
      {"dir/song.mid", 1, "out", "out/song1.mid"},
      {"dir/song.mid", 1, "out/", "out/song1.mid"},
  };
  for (const Case& c : cases) EXPECT_EQ(default_output_path(c.source, c.type, c.out_dir), c.output) << c.source;
}

TEST(CliOutputPlan, AnOutputIsNeverASourceOfTheRunWhateverItsName) {
  TempDirectory dir;
  std::string a = dir.path() + "/a.mid";
  std::string a1 = dir.path() + "/a1.mid";
  dir.write_file("a.mid", "x");
  dir.write_file("a1.mid", "y");
  // A hard link gives the source a second name, so comparing the paths as text would not find the
  // match.
  ASSERT_EQ(::link(a.c_str(), (dir.path() + "/same.mid").c_str()), 0);

  OutputPlan own({a}, dir.path() + "/same.mid", "");
  EXPECT_EQ(own.claim(0, 1), "the output would be the source itself");

  OutputPlan other({a, a1}, "", "");
  EXPECT_NE(other.claim(0, 1).find("a source of this run"), std::string::npos) << "a.mid's output is a1.mid";
  EXPECT_EQ(other.claim(1, 0), "");
}

TEST(CliOutputPlan, TheLaterOfTwoInputsWithOneOutputFailsWhicheverClaimsFirst) {
  TempDirectory dir;
  ::mkdir((dir.path() + "/x").c_str(), 0755);
  ::mkdir((dir.path() + "/y").c_str(), 0755);
  std::vector<std::string> sources = {dir.path() + "/x/s.mid", dir.path() + "/y/s.mid", dir.path() + "/y/t.mid"};
  std::string out = dir.path() + "/out";
  {
    OutputPlan plan(sources, "", out);
    std::string later;
    // The later input asks first; it waits for the earlier one's answer.
    std::thread second([&] { later = plan.claim(1, 1); });
    // The yield only makes it likely that the later input asks first; the answers expected are the
    // same in either order.
    std::this_thread::yield();
    EXPECT_EQ(plan.claim(0, 1), "");
    // The other thread writes later, so it may be read only after the join.
    second.join();
    EXPECT_NE(later.find("is also that of " + sources[0]), std::string::npos) << later;
    EXPECT_EQ(plan.claim(2, 1), "");
  }
  {
    OutputPlan plan(sources, "", out);
    EXPECT_EQ(plan.claim(0, 0), "");
    EXPECT_EQ(plan.claim(1, 1), "") << "s0.mid and s1.mid differ";
  }
  {
    OutputPlan plan(sources, "", out);
    plan.decline(0);
    EXPECT_EQ(plan.claim(1, 1), "") << "an input that wrote nothing takes no output";
  }
}
