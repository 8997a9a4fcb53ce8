/*
 * Checks PosixFileServices, which shows one folder through short upper-case PC names and finds
 * files in any letter case. Folder binds the services to a temporary directory: tests put files
 * there under their real names, reach them through the services, then compare the real names left
 * on disk. Aliases are numbered in the order of the real names, so the expected ones depend on
 * everything else in the folder. The last tests turn to scratch files and to the position shared
 * by read, write and seek.
 */
#include "platform/posix_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/test_program.h"

namespace {

// files is built from dir.path(), so dir must stay declared before it.
struct Folder {
  TempDirectory dir;
  PosixFileServices files{dir.path()};

  // Collects names until a call returns anything but 0. A failed search and one without a match
  // therefore both give an empty list; a test that needs the error calls find_first itself.
  std::vector<std::string> search(std::string_view pattern) {
    std::vector<std::string> out;
    DirectorySearch s;
    Text name;
    for (int r = files.find_first(pattern, 7, s, name); r == 0; r = files.find_next(s, name)) out.push_back(name.str());
    return out;
  }
  std::string read(std::string_view name) {
    FileHandle h = NO_FILE;
    if (files.open_read(name, h) != 0) return "<none>";
    uint8_t buffer[256];
    int got = 0;
    EXPECT_EQ(files.read(h, buffer, 256, got), 0);
    EXPECT_EQ(files.close(h), 0);
    return std::string(buffer, buffer + got);
  }
  // A failed ASSERT returns from this helper only, so the calling test goes on to its own checks.
  void create(std::string_view name, const std::string& bytes) {
    FileHandle h = NO_FILE;
    ASSERT_EQ(files.create(name, h), 0) << name;
    int stored = 0;
    ASSERT_EQ(files.write(h, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), stored), 0);
    ASSERT_EQ(files.close(h), 0);
  }
};

}  // namespace

TEST(PosixFiles, NamesMatchInAnyLetterCase) {
  Folder f;
  f.dir.write_file("song.mid", "lower");
  f.dir.write_file("Tune.Mid", "mixed");
  f.dir.write_file("BEAT.MID", "upper");
  f.dir.write_file("notes.txt", "other");
  // Real names sort by byte value, capitals before small letters: BEAT.MID, Tune.Mid, song.mid.
  // Sorting the upper-case forms would put SONG.MID before TUNE.MID.
  EXPECT_EQ(f.search("*.MID"), (std::vector<std::string>{"BEAT.MID", "TUNE.MID", "SONG.MID"}))
      << "upper-case names, in the order of the real names";
  EXPECT_EQ(f.search("*.mid").size(), 3u);
  for (const char* name : {"SONG.MID", "song.mid", "Song.Mid"}) EXPECT_EQ(f.read(name), "lower") << name;
  EXPECT_EQ(f.read("tune.mid"), "mixed");
  EXPECT_EQ(f.search("SONG.MID"), (std::vector<std::string>{"SONG.MID"}));
}

TEST(PosixFiles, CreatingReplacesAnySpellingAndNewFilesKeepTheirName) {
  Folder f;
  f.dir.write_file("song1.mid", "old");
  // The name differs from the one on disk only in case, so the existing file is replaced and keeps
  // its spelling.
  f.create("SONG1.MID", "new");
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"song1.mid"})) << "no second file that differs in case";
  EXPECT_EQ(f.dir.read_file("song1.mid"), "new");

  // With no file to match, the spelling given here becomes the real name, and the second create
  // lands in the same file.
  f.create("MidFiltr.CFG", "a");
  f.create("MIDFILTR.CFG", "b");
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"MidFiltr.CFG", "song1.mid"}));
  EXPECT_EQ(f.dir.read_file("MidFiltr.CFG"), "b");
}

TEST(PosixFiles, LongNamesGetStableAliasesThatOpenThem) {
  struct Case {
    const char* real;
    const char* alias;
  };
  // A name that does not fit loses its blanks and extra dots, keeps up to six characters and gets
  // a number: "intro.part1" becomes INTROPART1, then INTROP~1. "my long song name.mid" is numbered
  // before "my long song.mid" because a blank sorts before a dot.
  const Case cases[] = {
      {"my long song name.mid", "MYLONG~1.MID"},  // blanks, long base
      {"my long song.mid", "MYLONG~2.MID"},       // same letters, next number
      {"intro.part1.mid", "INTROP~1.MID"},        // several dots
      {"drums.midi", "DRUMS~1.MID"},              // long extension
      {"Ünïcode.mid", "NCODE~1.MID"},             // characters the PC did not allow
      {"SONG.MID", "SONG.MID"},                   // a short name is its own
      {"song.mid", "SONG~1.MID"},                 // a second spelling of a taken name
  };
  Folder f;
  // Each file contains its own real name, so reading through an alias tells which file was really
  // opened.
  for (const Case& c : cases) f.dir.write_file(c.real, std::string("is ") + c.real);
  for (const Case& c : cases) {
    EXPECT_EQ(f.files.pc_name_of(c.real), c.alias) << c.real;
    EXPECT_EQ(f.read(c.alias), std::string("is ") + c.real) << c.alias;
  }
  std::vector<std::string> listed = f.search("*.MID");
  // All seven match, drums.midi too, since the pattern is compared with the alias DRUMS~1.MID and
  // not with the real name.
  EXPECT_EQ(listed.size(), std::size(cases));
  for (const std::string& name : listed) EXPECT_NE(f.read(name), "<none>") << "every listed name opens: " << name;

  // Writing under an alias replaces that very file.
  f.create("MYLONG~2.MID", "replaced");
  EXPECT_EQ(f.dir.read_file("my long song.mid"), "replaced");
  EXPECT_EQ(f.dir.names().size(), std::size(cases));
  EXPECT_EQ(f.files.pc_name_of("my long song name.mid"), "MYLONG~1.MID") << "the aliases stay as they were";
}

TEST(PosixFiles, OnlyReadableRegularFilesAreListed) {
  Folder f;
  f.dir.write_file("A.MID", "a");
  std::filesystem::create_directory(f.dir.path() + "/FOLDER.MID");
  // Links are judged by what they lead to: the one to a regular file is listed, while those to a
  // folder and to a missing file are not.
  std::filesystem::create_symlink(f.dir.path() + "/A.MID", f.dir.path() + "/LINK.MID");
  std::filesystem::create_symlink(f.dir.path() + "/FOLDER.MID", f.dir.path() + "/DIRLINK.MID");
  std::filesystem::create_symlink(f.dir.path() + "/GONE.MID", f.dir.path() + "/BROKEN.MID");
  EXPECT_EQ(f.search("*.MID"), (std::vector<std::string>{"A.MID", "LINK.MID"}));
  EXPECT_EQ(f.read("FOLDER.MID"), "<none>");
}

TEST(PosixFiles, UnreadableFilesAreNotListedButStillExist) {
  if (::geteuid() == 0) GTEST_SKIP() << "needs a non-root user (permissions do not bind the superuser)";
  Folder f;
  f.dir.write_file("A.MID", "a");
  f.dir.write_file("LOCKED.MID", "x");
  ::chmod((f.dir.path() + "/LOCKED.MID").c_str(), 0);
  // A pattern leaves out the file without permissions, but asking for its exact name still finds
  // it, so the same search call gives two answers for one file.
  EXPECT_EQ(f.search("*.MID"), (std::vector<std::string>{"A.MID"})) << "a listed file can be opened";
  EXPECT_EQ(f.search("LOCKED.MID"), (std::vector<std::string>{"LOCKED.MID"})) << "it still exists";
}

TEST(PosixFiles, NoNameReachesOutsideTheFolder) {
  Folder f;
  std::filesystem::create_directory(f.dir.path() + "/sub");
  // The file really exists, so a refusal of "sub/IN.MID" below cannot come from a missing file.
  std::ofstream(f.dir.path() + "/sub/IN.MID") << "inner";
  f.dir.write_file("A.MID", "a");
  // Backslash and colon are ordinary characters in a POSIX file name, so the system would accept
  // those two; the services must turn them down themselves.
  for (const char* name : {"sub/IN.MID", "../A.MID", "sub\\IN.MID", "C:A.MID", "", ".", "..", "/etc/passwd"}) {
    FileHandle h = NO_FILE;
    EXPECT_NE(f.files.open_read(name, h), 0) << name;
    EXPECT_NE(f.files.create(name, h), 0) << name;
    EXPECT_TRUE(f.search(name).empty()) << name;
  }
  EXPECT_TRUE(f.search("sub/*.MID").empty());
  FileHandle h = NO_FILE;
  // A.MID matches this pattern, yet create must neither replace it nor make a file with a star in
  // its name, which the system would allow.
  EXPECT_EQ(f.files.create("A*.MID", h), EINVAL) << "a pattern names no file to create";
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"A.MID", "sub"})) << "nothing was created";
}

TEST(PosixFiles, ANameThePcCouldNotHoldIsFoundAsCreated) {
  Folder f;
  f.create("A B.DRM", "map");
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"A B.DRM"}));
  // The blank gives the file an alias in listings, while read and create also accept the real name
  // in any case, as the next lines show.
  EXPECT_EQ(f.search("A B.DRM"), (std::vector<std::string>{"AB~1.DRM"}));
  EXPECT_EQ(f.read("a b.drm"), "map");
  f.create("a b.drm", "again");
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"A B.DRM"}));
}

TEST(PosixFiles, ExistenceTestsDoNotDisturbASearchUnderWay) {
  Folder f;
  for (char c = 'A'; c <= 'E'; ++c) f.dir.write_file(std::string(1, c) + ".MID", "x");
  DirectorySearch s;
  Text name;
  std::vector<std::string> seen;
  for (int r = f.files.find_first("*.MID", 7, s, name); r == 0; r = f.files.find_next(s, name)) {
    seen.push_back(name.str());
    for (int i = 0; i < 40; ++i) {
      // Each probe has its own DirectorySearch but uses the same services, so 200 other searches
      // start while s is half-way. Its place in the listing must not depend on anything they
      // overwrite.
      DirectorySearch probe;
      Text found;
      EXPECT_EQ(f.files.find_first("C.MID", 7, probe, found), 0);
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"A.MID", "B.MID", "C.MID", "D.MID", "E.MID"}));
}

TEST(PosixFiles, AFailedDirectoryReadIsReported) {
  TempDirectory dir;
  // The folder is never made. Building the services does not report that; the first call that
  // reads the folder does.
  PosixFileServices files(dir.path() + "/missing");
  DirectorySearch s;
  Text name;
  EXPECT_EQ(files.find_first("*.MID", 7, s, name), ENOENT);
  FileHandle h = NO_FILE;
  EXPECT_EQ(files.open_read("A.MID", h), ENOENT);
}

TEST(PosixFiles, AliasNumbersPastNineShortenTheStem) {
  Folder f;
  // Numbers from 101 up all have three digits, so the order of names is also the numeric order and
  // file 109 is the ninth.
  for (int i = 1; i <= 11; ++i) f.dir.write_file("abcdef long " + std::to_string(100 + i) + ".mid", "f");
  for (int i = 1; i <= 10; ++i) f.dir.write_file("abcdeg long " + std::to_string(100 + i) + ".mid", "g");
  EXPECT_EQ(f.files.pc_name_of("abcdef long 109.mid"), "ABCDEF~9.MID");
  // Stem, tilde and number share eight characters: ABCDEF~9 is full, so a tenth file has to drop a
  // letter and becomes ABCDE~10.
  EXPECT_EQ(f.files.pc_name_of("abcdef long 110.mid"), "ABCDE~10.MID");
  EXPECT_EQ(f.files.pc_name_of("abcdef long 111.mid"), "ABCDE~11.MID");
  EXPECT_EQ(f.files.pc_name_of("abcdeg long 109.mid"), "ABCDEG~9.MID");
  // Both groups shorten to ABCDE, where 10 and 11 are already taken by the first, so the tenth
  // file of the second group gets 12.
  EXPECT_EQ(f.files.pc_name_of("abcdeg long 110.mid"), "ABCDE~12.MID") << "the shorter stem is shared";
  EXPECT_EQ(f.search("*.MID").size(), 21u);
}

// Every existence test reads the folder again, so a folder of many long names
// must not make each one cost more than a moment.
TEST(PosixFiles, AFolderOfManyLongNamesIsReadQuickly) {
  Folder f;
  // All these names compete for the same stem. If each tried the numbers from 1 upwards, one
  // reading of the folder would need about 4.5 million tries.
  for (int i = 0; i < 3000; ++i) {
    std::ofstream(f.dir.path() + "/recording take number " + std::to_string(i) + ".wav") << "";
  }
  f.dir.write_file("SONG.MID", "x");
  // The steady clock is not moved by changes to the system time. The limit of 3 seconds covers ten
  // readings of the folder.
  auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 10; ++i) EXPECT_EQ(f.search("SONG.MID").size(), 1u);
  double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 3.0);
  // 999 sorts last because the numbers are compared as text and the four-digit ones start with 1
  // or 2. Four digits leave room for only three letters.
  EXPECT_EQ(f.files.pc_name_of("recording take number 999.wav"), "REC~3000.WAV") << "the last in the order of names";
}

// A scratch file takes bytes, gives them back from any position, and never
// shows in the folder, neither while it is open nor after.
TEST(PosixFiles, AScratchFileHoldsDataButNoName) {
  Folder f;
  f.dir.write_file("SONG.MID", "x");
  FileHandle scratch = NO_FILE;
  ASSERT_EQ(f.files.open_scratch(scratch), 0);
  FileHandle output = NO_FILE;
  ASSERT_EQ(f.files.create("OUT.MID", output), 0);
  std::string data(70000, '\0');
  // The values repeat every 256 bytes, but 65000 is not a multiple of that: the byte there is 88
  // while the data starts with 0, so a read that ignored the seek would fail.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7);
  int stored = 0;
  ASSERT_EQ(f.files.write(scratch, reinterpret_cast<const uint8_t*>(data.data()), int(data.size()), stored), 0);
  EXPECT_EQ(stored, int(data.size()));
  EXPECT_EQ(f.dir.names(), std::vector<std::string>{"SONG.MID"})
      << "neither the scratch file nor the output has a name yet";

  uint8_t back[5000];
  int got = 0;
  ASSERT_EQ(f.files.seek(scratch, 65000), 0);
  ASSERT_EQ(f.files.read(scratch, back, 5000, got), 0);
  ASSERT_EQ(got, 5000);
  EXPECT_EQ(std::string(back, back + got), data.substr(65000));
  ASSERT_EQ(f.files.close(scratch), 0);
  // The output appears in the folder only through this close; closing the scratch file above adds
  // no name.
  ASSERT_EQ(f.files.close(output), 0);
  EXPECT_EQ(f.dir.names(), (std::vector<std::string>{"OUT.MID", "SONG.MID"}));
}

// Reads, writes and seeks all move the position that tell reports and that a
// later seek starts from; a seek back to where an earlier seek went must still
// go back once the file has moved on from there.
TEST(PosixFiles, PositionsFollowEveryReadWriteAndSeek) {
  Folder f;
  FileHandle h = NO_FILE;
  ASSERT_EQ(f.files.open_scratch(h), 0);
  const uint8_t bytes[] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'};
  enum Step { WRITE, READ, SEEK };
  struct Case {
    Step step;
    int value;  // bytes to write or read, or the seek's target
    int32_t told;
    int moved;  // bytes written or read
  };
  // Every row starts from the position the row before it left, so the order matters and the first
  // wrong result stops the test. The fourth row seeks to 2 again after a read moved on to 5:
  // skipping it as a repeat would make the next read return 3 bytes instead of 6.
  const Case cases[] = {
      {WRITE, 8, 8, 8}, {SEEK, 2, 2, 0},   {READ, 3, 5, 3},   {SEEK, 2, 2, 0},  {READ, 8, 8, 6},
      {READ, 4, 8, 0},  {SEEK, 8, 8, 0},   {SEEK, 0, 0, 0},   {WRITE, 2, 2, 2}, {SEEK, 0, 0, 0},
      {READ, 8, 8, 8},  {SEEK, 12, 12, 0}, {WRITE, 1, 13, 1}, {SEEK, 8, 8, 0},  {READ, 8, 13, 5},
  };
  uint8_t back[16] = {};
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    int moved = 0;
    // Each write takes its bytes from the start of the array, so the single byte written at
    // position 12 is 'a'.
    int result = c.step == WRITE  ? f.files.write(h, bytes, c.value, moved)
                 : c.step == READ ? f.files.read(h, back, c.value, moved)
                                  : f.files.seek(h, c.value);
    ASSERT_EQ(result, 0) << "step " << i;
    int32_t told = -1;
    ASSERT_EQ(f.files.tell(h, told), 0);
    EXPECT_EQ(told, c.told) << "step " << i;
    EXPECT_EQ(moved, c.moved) << "step " << i;
  }
  // The last read began at 8: the gap left by the seek past the end, then the byte written after it.
  EXPECT_EQ(std::string(back, back + 5), std::string("\0\0\0\0a", 5));
  EXPECT_EQ(f.files.seek(h, -1), EINVAL);
  int32_t told = -1;
  ASSERT_EQ(f.files.tell(h, told), 0);
  EXPECT_EQ(told, 13) << "a refused seek leaves the position";
  ASSERT_EQ(f.files.close(h), 0);
}
