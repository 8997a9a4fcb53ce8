// The screen program's conversions never replace what is not a regular file:
// an automatic run passes the file over and says why, without a question.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "program/run_report.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// A Type 0 song, so the run would write SONG1.MID, the name that each case has already taken.
const Bytes SONG = SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();

}  // namespace

TEST(OutputTargetsOnScreen, AnAutomaticRunPassesOverAnOutputNameThatIsNotAFile) {
  struct Case {
    const char* what;
    const char* reason;
    // An ASSERT inside one of these lambdas returns from the lambda alone; the lstat assertion
    // after the call stops the test if nothing was made.
    void (*make)(const std::string& path);
    const char* keys = " \r";  // the information screen, then Enter at each output name: no question follows
  };
  // The hard link case finds its source from the target path: SONG1.MID less its last five
  // characters is SONG, and .MID is put back.
  const Case cases[] = {
      {"FIFO", "SONG1.MID is a FIFO, never replaced",
       [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
      {"dangling link", "SONG1.MID is a symbolic link, never replaced",
       [](const std::string& p) { ASSERT_EQ(::symlink("NOWHERE.MID", p.c_str()), 0); }},
      {"link to the source", "SONG1.MID is a symbolic link, never replaced",
       [](const std::string& p) { ASSERT_EQ(::symlink("SONG.MID", p.c_str()), 0); }, " \r\r"},
      {"hard link to the source", "SONG1.MID is the source file itself, never replaced",
       [](const std::string& p) { ASSERT_EQ(::link((p.substr(0, p.size() - 5) + ".MID").c_str(), p.c_str()), 0); },
       " \r\r"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t(3, {"/CM"});
    // Written before make runs, since a hard link needs an existing file.
    t.dir.write_file("SONG.MID", SONG);
    const std::string target = t.dir.path() + "/SONG1.MID";
    c.make(target);
    struct stat before {};
    // lstat looks at the link itself; stat would follow it and fail on the dangling one.
    ASSERT_EQ(::lstat(target.c_str(), &before), 0);
    t.keys.type(c.keys);
    EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
    struct stat after {};
    ASSERT_EQ(::lstat(target.c_str(), &after), 0);
    // A new file renamed over the target would bring another inode number.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    // Writing through a link to the source would show here.
    EXPECT_EQ(t.dir.read_file("SONG.MID"), std::string(SONG.begin(), SONG.end()));
    std::string report = run_report_text(t.p().run_report);
    EXPECT_NE(report.find(std::string("SONG.MID: passed over: ") + c.reason), std::string::npos) << report;
  }
}
