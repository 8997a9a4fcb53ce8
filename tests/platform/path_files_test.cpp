/*
 * Runs PathFileServices and the path helpers against real files in a temporary directory. Calls
 * return 0 or an errno value and hand counts and handles back through references. An output gets
 * its final name at close, so many tests look at the folder between create and close, and again
 * afterwards. Scratch files have no name at all and are checked by reading back or copying. The
 * later tests add threads that create outputs at once, the removal of temporaries across all
 * service objects, and writes held in memory whose disk errors first show at close.
 */
#include "platform/path_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_search.h"
#include "platform/signal_cleanup.h"
#include "support/test_program.h"

namespace {

// Members are destroyed in reverse order, so files goes while dir still exists; keep dir declared
// first.
struct Paths {
  TempDirectory dir;
  PathFileServices files;

  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  // Leaves h open on success, so the caller decides whether the output is closed, abandoned or
  // examined half-way. The first error is returned as it is.
  int write_new(const std::string& name, const std::string& bytes, FileHandle& h) {
    if (int error = files.create(at(name), h); error != 0) return error;
    int stored = 0;
    return files.write(h, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), stored);
  }
  // The result of the close is passed on because a refusal can come as late as that, for example
  // EEXIST when the name is already taken.
  int create_whole(const std::string& name, const std::string& bytes) {
    FileHandle h = NO_FILE;
    if (int error = write_new(name, bytes, h); error != 0) return error;
    return files.close(h);
  }
  // The mask drops the file type bits and keeps the permissions. The check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value; after a failed stat the zeroed
  // struct gives 0.
  mode_t mode_of(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::stat(at(name).c_str(), &st), 0);
    return st.st_mode & 0777;
  }
};

}  // namespace

TEST(PathFiles, OpensAnyPathAsGivenAndRefusesAFolder) {
  Paths p;
  ::mkdir(p.at("Sub Folder").c_str(), 0755);
  p.dir.write_file("Sub Folder/Mixed Case.MiD", "bytes");
  FileHandle h = NO_FILE;
  ASSERT_EQ(p.files.open_read(p.at("Sub Folder/Mixed Case.MiD"), h), 0);
  uint8_t buffer[16];
  int got = 0;
  EXPECT_EQ(p.files.read(h, buffer, 16, got), 0);
  // The buffer has no terminating zero, so the string is built from exactly the bytes that read
  // reported.
  EXPECT_EQ(std::string(buffer, buffer + got), "bytes");
  EXPECT_EQ(p.files.close(h), 0);
  EXPECT_EQ(p.files.open_read(p.at("Sub Folder/mixed case.mid"), h), ENOENT) << "paths are not matched in any case";
  // POSIX lets a folder be opened for reading, so this error depends on the services looking at
  // what they opened.
  EXPECT_EQ(p.files.open_read(p.at("Sub Folder"), h), EISDIR);
  EXPECT_TRUE(file_exists(p.files, p.at("Sub Folder/Mixed Case.MiD")));
  EXPECT_FALSE(file_exists(p.files, p.at("Sub Folder")));
  EXPECT_FALSE(file_exists(p.files, p.at("missing.mid")));
}

TEST(PathFiles, NeverReplacesAnExistingFileUnlessAllowed) {
  Paths p;
  p.dir.write_file("old.mid", "old");
  EXPECT_EQ(p.create_whole("old.mid", "new"), EEXIST);
  EXPECT_EQ(p.dir.read_file("old.mid"), "old");

  // A file that appears while the output is written is kept all the same.
  FileHandle h = NO_FILE;
  // The name is still free here and is taken by the next line, so a check made at create alone
  // would miss it; close has to refuse as well.
  ASSERT_EQ(p.write_new("racing.mid", "ours", h), 0);
  p.dir.write_file("racing.mid", "theirs");
  EXPECT_EQ(p.files.close(h), EEXIST);
  EXPECT_EQ(p.dir.read_file("racing.mid"), "theirs");
  EXPECT_EQ(p.dir.names(), (std::vector<std::string>{"old.mid", "racing.mid"})) << "no temporary file is left";

  // A refused close must leave the same services object able to create the next output.
  EXPECT_EQ(p.create_whole("fresh.mid", "fresh"), 0);
  EXPECT_EQ(p.dir.read_file("fresh.mid"), "fresh");
}

TEST(PathFiles, AReplacementIsPutInPlaceAtCloseAndKeepsThePermissions) {
  Paths p;
  p.files.allow_replacing(true);
  p.dir.write_file("kept.mid", "old");
  ::chmod(p.at("kept.mid").c_str(), 0640);
  FileHandle h = NO_FILE;
  ASSERT_EQ(p.write_new("kept.mid", "new", h), 0);
  // Read between the write and the close: had create truncated the old file, this would already be
  // empty.
  EXPECT_EQ(p.dir.read_file("kept.mid"), "old") << "the old file stays until the new one is complete";
  ASSERT_EQ(p.files.close(h), 0);
  EXPECT_EQ(p.dir.read_file("kept.mid"), "new");
  // With the usual umask of 022 a new file would commonly get 0644, so 0640 shows that the mode
  // was taken from the file being replaced.
  EXPECT_EQ(p.mode_of("kept.mid"), 0640u);
}

TEST(PathFiles, AbandonedAndScratchFilesLeaveNothing) {
  // Both kinds of temporary file must vanish when abandoned. The unnamed kind has no directory
  // entry to begin with, hence 0 names against 1 before the call.
  for (bool named : {true, false}) {
    SCOPED_TRACE(named ? "hidden temporary name" : "unnamed file");
    Paths p;
    if (named) p.files.use_named_temporaries();
    FileHandle h = NO_FILE;
    ASSERT_EQ(p.write_new("half.mid", "part", h), 0);
    EXPECT_EQ(p.dir.names().size(), named ? 1u : 0u) << "only a named temporary file shows beside the output";
    // Takes the place of close: the output is dropped without ever getting its final name.
    p.files.abandon_created_files();
    EXPECT_TRUE(p.dir.names().empty());
  }
  Paths p;

  // Scratch files go into the watched folder, as the empty listing below would prove nothing if
  // they were made elsewhere.
  p.files.set_scratch_folder(p.dir.path());
  FileHandle scratch = NO_FILE;
  ASSERT_EQ(p.files.open_scratch(scratch), 0);
  const uint8_t bytes[] = {1, 2, 3, 4};
  int stored = 0;
  ASSERT_EQ(p.files.write(scratch, bytes, 4, stored), 0);
  // From position 1 the three bytes read are 2, 3 and 4, so back[0] is 2 only if the seek took
  // effect.
  ASSERT_EQ(p.files.seek(scratch, 1), 0);
  uint8_t back[3];
  int got = 0;
  ASSERT_EQ(p.files.read(scratch, back, 3, got), 0);
  EXPECT_EQ(got, 3);
  EXPECT_EQ(back[0], 2);
  EXPECT_TRUE(p.dir.names().empty()) << "a scratch file has no name";
  EXPECT_EQ(p.files.close(scratch), 0);
}

// A copy from a scratch file lands at the output's position and moves both
// positions on by the bytes copied, and stops where the scratch file ends:
// inside one file system, and from another (where the kernel may refuse and
// the bytes go through a buffer).
TEST(PathFiles, ACopyFromAScratchFileLandsAtTheOutputsPosition) {
  struct Case {
    bool other_file_system;
    int from;   // where the copy starts in the scratch file
    int count;  // bytes asked for
    int copied;
  };
  constexpr int SCRATCH_LENGTH = 200000;
  // The last column is the smaller of the count and what is left after the start: from 70000 there
  // are 130000 bytes left of the 200000 asked for, and from 199990 only 10 of 100.
  const Case cases[] = {
      {false, 0, SCRATCH_LENGTH, SCRATCH_LENGTH},
      {false, 70000, SCRATCH_LENGTH, SCRATCH_LENGTH - 70000},
      {true, 0, SCRATCH_LENGTH, SCRATCH_LENGTH},
      {true, 5, 100, 100},
      {true, 199990, 100, 10},
  };
  std::string data(SCRATCH_LENGTH, '\0');
  // i * 7 alone repeats every 256 bytes. Adding i / 251 breaks that up: index 0 gives 0 but index
  // 256 gives 1, so a block copied from the wrong offset shows.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 7 + i / 251);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.other_file_system ? "other" : "same") + " file system, from " + std::to_string(c.from) +
                 ", " + std::to_string(c.count) + " bytes");
    Paths p;
    std::string shm = "/dev/shm/korvane-test-XXXXXX";
    if (c.other_file_system) {
      // mkdtemp replaces the X's inside the string itself, so shm then holds the real folder name
      // for the later calls. The skip leaves the whole test, which is why the cases inside one
      // file system come first.
      if (::mkdtemp(shm.data()) == nullptr) GTEST_SKIP() << "no /dev/shm";
      p.files.set_scratch_folder(shm);
    } else {
      p.files.set_scratch_folder(p.dir.path());
    }
    FileHandle scratch = NO_FILE;
    ASSERT_EQ(p.files.open_scratch(scratch), 0);
    int stored = 0;
    ASSERT_EQ(p.files.write(scratch, reinterpret_cast<const uint8_t*>(data.data()), SCRATCH_LENGTH, stored), 0);
    FileHandle out = NO_FILE;
    ASSERT_EQ(p.write_new("OUT.MID", "HEAD", out), 0);
    ASSERT_EQ(p.files.seek(scratch, c.from), 0);
    // Starts at -1 so that a copy that never sets the count cannot pass by chance; at below does
    // the same for tell.
    int copied = -1;
    ASSERT_EQ(p.files.copy(scratch, out, c.count, copied), 0);
    EXPECT_EQ(copied, c.copied);
    int32_t at = -1;
    ASSERT_EQ(p.files.tell(scratch, at), 0);
    EXPECT_EQ(at, c.from + c.copied);
    ASSERT_EQ(p.files.tell(out, at), 0);
    // The 4 is the length of "HEAD". In the last case the scratch position ends at 200000 and the
    // output's at 14.
    EXPECT_EQ(at, 4 + c.copied);
    const uint8_t end[] = {'E', 'N', 'D'};
    // Writing after the copy shows where the next byte really lands, not only what tell reports.
    ASSERT_EQ(p.files.write(out, end, 3, stored), 0);
    ASSERT_EQ(p.files.close(out), 0);
    ASSERT_EQ(p.files.close(scratch), 0);
    // rmdir removes only an empty folder, so this relies on the scratch file having no name there.
    if (c.other_file_system) ::rmdir(shm.c_str());
    EXPECT_EQ(p.dir.read_file("OUT.MID"),
              "HEAD" + data.substr(static_cast<size_t>(c.from), static_cast<size_t>(c.copied)) + "END");
  }
}

TEST(PathFiles, AMappedNameOpensItsPath) {
  Paths p;
  p.dir.write_file("my filters.txt", "Allow 1\n");
  // The mapped name has no folder part; it leads to the file in the temporary directory whatever
  // the current folder is.
  p.files.map_name("MidFiltr.CFG", p.at("my filters.txt"));
  EXPECT_TRUE(file_exists(p.files, "MidFiltr.CFG"));
  FileHandle h = NO_FILE;
  ASSERT_EQ(p.files.open_read("MidFiltr.CFG", h), 0);
  EXPECT_EQ(p.files.close(h), 0);
}

TEST(PathFiles, PathsSplitAndResolve) {
  EXPECT_EQ(folder_of_path("a/b/c.mid"), "a/b");
  EXPECT_EQ(folder_of_path("c.mid"), ".");
  // The root is kept as "/", since cutting at the last slash would leave an empty path.
  EXPECT_EQ(folder_of_path("/c.mid"), "/");
  EXPECT_EQ(name_of_path("a/b/c.mid"), "c.mid");
  Paths p;
  ::mkdir(p.at("sub").c_str(), 0755);
  // x.mid does not exist yet, so a path must resolve before its file is made. Both sides are
  // resolved, which keeps the test independent of symbolic links above the temporary directory.
  EXPECT_EQ(resolved_path(p.at("sub/../x.mid")), resolved_path(p.at("x.mid")));
  p.dir.write_file("x.mid", "x");
  // A hard link gives one file two unrelated paths, so comparing resolved paths could not tell
  // that they are the same.
  ASSERT_EQ(::link(p.at("x.mid").c_str(), p.at("sub/other name.mid").c_str()), 0);
  EXPECT_EQ(file_identity(p.at("x.mid")), file_identity(p.at("sub/other name.mid"))) << "one file by two names";
  EXPECT_FALSE(file_identity(p.at("none.mid")).exists);
}

// The jobs of a batch write their outputs at once: an ending signal must find every temporary file.
TEST(PathFiles, EveryTemporaryFileOfOutputsWrittenAtOnceIsRemovedOnASignal) {
  TempDirectory dir;
  constexpr int JOBS = 48;
  // Each thread has its own services object, and the vector is no longer changed once threads run.
  // It also keeps the objects alive, with their outputs unclosed, until the removal below.
  std::vector<std::unique_ptr<PathFileServices>> services;
  for (int j = 0; j < JOBS; ++j) {
    services.push_back(std::make_unique<PathFileServices>());
    services.back()->use_named_temporaries();
  }
  std::vector<std::thread> threads;
  for (int j = 0; j < JOBS; ++j)
    threads.emplace_back([&, j] {
      FileHandle h = NO_FILE;
      EXPECT_EQ(services[j]->create(dir.path() + "/out" + std::to_string(j) + ".mid", h), 0);
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(dir.names().size(), size_t(JOBS));
  // Called directly instead of raising a signal, so the test goes on and can count what is left.
  remove_temporaries_on_signal();
  EXPECT_TRUE(dir.names().empty()) << dir.names().size() << " temporary files left";
}

// Jobs that create and put in place outputs under hidden names at once keep
// their temporary files apart: each is put in place or removed, none left.
TEST(PathFiles, OutputsWrittenAtOnceUnderHiddenNamesKeepTheirTemporariesApart) {
  TempDirectory dir;
  constexpr int JOBS = 8;
  constexpr int FILES = 40;
  std::vector<std::thread> threads;
  for (int j = 0; j < JOBS; ++j)
    threads.emplace_back([&, j] {
      PathFileServices files;
      files.use_named_temporaries();
      for (int n = 0; n < FILES; ++n) {
        FileHandle h = NO_FILE;
        std::string name = dir.path() + "/out" + std::to_string(j) + "-" + std::to_string(n) + ".mid";
        // A failed ASSERT in the lambda ends only this thread's work; the counts after the join
        // then show the missing outputs.
        ASSERT_EQ(files.create(name, h), 0);
        const uint8_t byte = static_cast<uint8_t>(n);
        int stored = 0;
        ASSERT_EQ(files.write(h, &byte, 1, stored), 0);
        ASSERT_EQ(files.close(h), 0);
      }
    });
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(dir.names().size(), size_t(JOBS * FILES));
  // All 320 outputs are closed by now, so this call must find nothing to remove and leave the
  // finished files alone.
  remove_temporaries_on_signal();
  EXPECT_EQ(dir.names().size(), size_t(JOBS * FILES)) << "no temporary file still remembered";
}

// Small writes are held back and given to the kernel together; every seek,
// read, copy and close sees the file as if each write had reached it at once.
TEST(PathFiles, HeldBackWritesLandInOrderAroundSeeksReadsAndCopies) {
  Paths p;
  p.files.set_scratch_folder(p.dir.path());
  std::string expected;
  FileHandle out = NO_FILE;
  ASSERT_EQ(p.write_new("OUT.MID", "MThd", out), 0);
  expected = "MThd";
  // Writes at the current position and makes the same change in the model. It does not seek: at
  // must already equal the file's position, or model and file drift apart.
  auto put = [&](FileHandle h, const std::string& bytes, std::string& model, size_t at) {
    int stored = 0;
    ASSERT_EQ(p.files.write(h, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), stored), 0);
    EXPECT_EQ(stored, int(bytes.size()));
    model.resize(std::max(model.size(), at + bytes.size()));
    model.replace(at, bytes.size(), bytes);
  };
  // Blocks of an output's size, a piece too large to hold, then a patch below them.
  for (int k = 0; k < 40; ++k) put(out, std::string(10000, char('a' + k % 26)), expected, expected.size());
  put(out, std::string(70000, 'Z'), expected, expected.size());
  put(out, "tail", expected, expected.size());
  // Bytes 8 to 13 lie inside the first block of 'a', written long before, so the patch must not be
  // overtaken by older held bytes.
  ASSERT_EQ(p.files.seek(out, 8), 0);
  put(out, "LENGTH", expected, 8);
  // Back to the end, 4 + 400000 + 70000 + 4 = 470008, as the puts that follow append.
  ASSERT_EQ(p.files.seek(out, int32_t(expected.size())), 0);
  int32_t at = -1;
  ASSERT_EQ(p.files.tell(out, at), 0);
  EXPECT_EQ(at, int32_t(expected.size()));

  // A scratch file written in small pieces reads back whole and copies whole.
  FileHandle scratch = NO_FILE;
  ASSERT_EQ(p.files.open_scratch(scratch), 0);
  std::string scratch_bytes;
  for (int k = 0; k < 30; ++k) put(scratch, std::string(777, char('0' + k % 10)), scratch_bytes, scratch_bytes.size());
  int32_t size = -1;
  // The size must count bytes still held back: 30 pieces of 777 make 23310.
  ASSERT_EQ(p.files.size(scratch, size), 0);
  EXPECT_EQ(size, int32_t(scratch_bytes.size()));
  ASSERT_EQ(p.files.seek(scratch, 0), 0);
  std::string read_back(scratch_bytes.size(), '\0');
  int got = 0;
  ASSERT_EQ(p.files.read(scratch, reinterpret_cast<uint8_t*>(read_back.data()), int(read_back.size()), got), 0);
  EXPECT_EQ(read_back.substr(0, size_t(got)), scratch_bytes);
  // A single byte written just before the copy must reach the file ahead of the copied bytes.
  put(out, "+", expected, expected.size());
  ASSERT_EQ(p.files.seek(scratch, 0), 0);
  int copied = 0;
  ASSERT_EQ(p.files.copy(scratch, out, int(scratch_bytes.size()), copied), 0);
  expected += scratch_bytes;
  ASSERT_EQ(p.files.close(scratch), 0);
  put(out, "END", expected, expected.size());
  ASSERT_EQ(p.files.close(out), 0);
  EXPECT_EQ(p.dir.read_file("OUT.MID"), expected);
}

// Bytes held back that the disk refuses at the close fail the close, and the
// file they would have replaced stays as it was.
TEST(PathFiles, HeldBackBytesTheDiskRefusesFailTheCloseAndKeepTheOldFile) {
  Paths p;
  ASSERT_EQ(p.create_whole("OUT.MID", "old bytes"), 0);
  p.files.allow_replacing(true);
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // SIGXFSZ ends the process by default; once it is ignored, a write past the limit fails with
  // EFBIG instead.
  auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  // Only the soft limit is lowered, so the process may raise it again without privileges.
  small.rlim_cur = 30000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  FileHandle out = NO_FILE;
  // Errors are kept in variables while the limit is in force, because a failing ASSERT would
  // return and leave it set for the tests that follow.
  int write_error = 0;
  const int create_error = p.files.create(p.at("OUT.MID"), out);
  if (create_error == 0) {
    const std::string block(10000, 'x');
    for (int k = 0; k < 5 && write_error == 0; ++k) {
      int stored = 0;
      write_error = p.files.write(out, reinterpret_cast<const uint8_t*>(block.data()), int(block.size()), stored);
    }
  }
  const int close_error = p.files.close(out);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, old_handler);
  ASSERT_EQ(create_error, 0);
  EXPECT_EQ(write_error, 0) << "50000 bytes in blocks of 10000 are all held";
  EXPECT_EQ(close_error, EFBIG);
  EXPECT_EQ(p.dir.read_file("OUT.MID"), "old bytes");
}
