// The file services' real name behind a PC name, and the permissions of a
// file that is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/posix_files.h"
#include "support/test_program.h"

namespace {

// Lookups ignore letter case. A name that does not fit the PC form is matched through its short
// form: "my long song name.mid" loses its blanks, is cut to six letters and gets ~1, while
// "a.b.mid" loses its inner dot and becomes AB~1.MID.
TEST(RealNames, APcNameGivesTheNameTheFolderHolds) {
  struct Case {
    const char* asked;
    int error;
    const char* real;
  };
  TempDirectory dir;
  dir.write_file("my long song name.mid", "x");
  dir.write_file("Song.mid", "x");
  dir.write_file("a.b.mid", "x");
  PosixFileServices files(dir.path());
  const Case cases[] = {
      {"MYLONG~1.MID", 0, "my long song name.mid"},
      {"mylong~1.mid", 0, "my long song name.mid"},
      {"SONG.MID", 0, "Song.mid"},
      {"AB~1.MID", 0, "a.b.mid"},
      {"MYLONG~2.MID", ENOENT, ""},
      {"../SONG.MID", ENOENT, ""},
      {"", ENOENT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    // Filled beforehand because a failed lookup must also empty the result, not just return
    // ENOENT.
    std::string real = "left over";
    EXPECT_EQ(files.real_name(c.asked, real), c.error);
    EXPECT_EQ(real, c.real);
  }
}

TEST(RealNames, AReplacedFileKeepsThePermissionsOfTheOldOne) {
  // 0444 covers an old file without write permission, which create must still be able to replace.
  for (mode_t mode : {0600, 0640, 0755, 0444}) {
    SCOPED_TRACE(mode);
    TempDirectory dir;
    dir.write_file("Old.mid", "old");
    std::string path = dir.path() + "/Old.mid";
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    PosixFileServices files(dir.path());
    FileHandle handle = NO_FILE;
    ASSERT_EQ(files.create("OLD.MID", handle), 0);
    int stored = 0;
    ASSERT_EQ(files.write(handle, reinterpret_cast<const uint8_t*>("new"), 3, stored), 0);
    ASSERT_EQ(files.close(handle), 0);
    EXPECT_EQ(dir.read_file("Old.mid"), "new");
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

}  // namespace
