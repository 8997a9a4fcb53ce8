// What an output may take the place of: only a regular file that is not being
// read, and never by writing through a link. A replaced file keeps its owner,
// group and mode; a new one takes its source's mode; nothing is left behind,
// even by a process killed while it writes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/path_files.h"
#include "support/test_program.h"

namespace {

struct Target {
  TempDirectory dir;
  PathFileServices files;
  Target() { files.allow_replacing(true); }

  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
  // Creates name with bytes and puts it in place; the error of the first step that fails.
  int write_whole(const std::string& name, const std::string& bytes) {
    FileHandle h = NO_FILE;
    if (int error = files.create(at(name), h); error != 0) return error;
    int stored = 0;
    files.write(h, reinterpret_cast<const uint8_t*>(bytes.data()), static_cast<int>(bytes.size()), stored);
    return files.close(h);
  }
  struct stat status(const std::string& name) const {
    struct stat st {};
    EXPECT_EQ(::lstat(at(name).c_str(), &st), 0) << name;
    return st;
  }
};

void make_socket(const std::string& path) {
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}

// Every kind of name that is not a regular file, made at path.
struct Kind {
  const char* what;
  PathKind kind;
  int error;
  void (*make)(const Target& t, const std::string& path);
};
const Kind NOT_FILES[] = {
    {"FIFO", PathKind::Fifo, EPERM,
     [](const Target&, const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0644), 0); }},
    {"link to a file", PathKind::SymbolicLink, EPERM,
     [](const Target& t, const std::string& p) {
       t.dir.write_file("real.mid", "old");
       ASSERT_EQ(::symlink("real.mid", p.c_str()), 0);
     }},
    {"dangling link", PathKind::SymbolicLink, EPERM,
     [](const Target&, const std::string& p) { ASSERT_EQ(::symlink("nowhere.mid", p.c_str()), 0); }},
    {"socket", PathKind::Socket, EPERM, [](const Target&, const std::string& p) { make_socket(p); }},
    {"folder", PathKind::Folder, EISDIR,
     [](const Target&, const std::string& p) { ASSERT_EQ(::mkdir(p.c_str(), 0755), 0); }},
};

void expect_untouched(const Target& t, const struct stat& before) {
  struct stat after = t.status("out.mid");
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_mode, before.st_mode);
  if (t.dir.exists("real.mid")) {
    EXPECT_EQ(t.dir.read_file("real.mid"), "old") << "nothing written through the link";
  }
  for (const std::string& name : t.dir.names()) EXPECT_EQ(name.find(TEMPORARY_PREFIX), std::string::npos) << name;
}

}  // namespace

TEST(OutputTargets, WhatIsNotARegularFileIsNeverReplacedNorWrittenThrough) {
  for (const Kind& k : NOT_FILES) {
    SCOPED_TRACE(k.what);
    Target t;
    k.make(t, t.at("out.mid"));
    struct stat before = t.status("out.mid");
    EXPECT_EQ(t.files.kind_of(t.at("out.mid")), k.kind);
    EXPECT_EQ(t.write_whole("out.mid", "new"), k.error) << "refused when the output is created";
    expect_untouched(t, before);
  }
  // One that comes to stand there while the output is written is refused when it is put in place.
  for (const Kind& k : NOT_FILES) {
    SCOPED_TRACE(std::string(k.what) + " made meanwhile");
    Target t;
    FileHandle h = NO_FILE;
    ASSERT_EQ(t.files.create(t.at("out.mid"), h), 0);
    k.make(t, t.at("out.mid"));
    struct stat before = t.status("out.mid");
    EXPECT_NE(t.files.close(h), 0);
    expect_untouched(t, before);
  }
}

TEST(OutputTargets, ADeviceIsNeverReplaced) {
  if (::geteuid() != 0) GTEST_SKIP() << "making a device node needs root";
  Target t;
  ASSERT_EQ(::mknod(t.at("out.mid").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0) << "a node like /dev/null";
  struct stat before = t.status("out.mid");
  EXPECT_EQ(t.files.kind_of(t.at("out.mid")), PathKind::Device);
  EXPECT_EQ(t.write_whole("out.mid", "new"), EPERM);
  expect_untouched(t, before);
}

TEST(OutputTargets, AFileBeingReadIsNeverReplacedUnderAnyName) {
  Target t;
  t.dir.write_file("song.mid", "source");
  ASSERT_EQ(::link(t.at("song.mid").c_str(), t.at("other name.mid").c_str()), 0);
  ASSERT_EQ(::mkdir(t.at("sub").c_str(), 0755), 0);
  FileHandle source = NO_FILE;
  ASSERT_EQ(t.files.open_read(t.at("song.mid"), source), 0);
  for (const char* name : {"song.mid", "sub/../song.mid", "other name.mid"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(t.files.kind_of(t.at(name)), PathKind::SourceFile);
    EXPECT_EQ(t.write_whole(name, "listing"), EPERM);
    EXPECT_EQ(t.dir.read_file("song.mid"), "source");
  }
  ASSERT_EQ(t.files.close(source), 0);
  EXPECT_EQ(t.files.kind_of(t.at("song.mid")), PathKind::RegularFile) << "once closed it is a file like any other";
}

// A replacement is a new file renamed over the old one: other names of the
// old file keep the old bytes.
TEST(OutputTargets, AReplacedFileKeepsItsModeOwnerAndGroupButNotItsOtherLinks) {
  struct Case {
    mode_t mode;
    bool other_owner;  // owned by another user and group, which only root can keep
  };
  for (Case c : {Case{0640, false}, Case{04750, false}, Case{02755, false}, Case{0604, true}, Case{04755, true}}) {
    SCOPED_TRACE(testing::Message() << std::oct << c.mode << (c.other_owner ? " of another owner" : ""));
    if (c.other_owner && ::geteuid() != 0) {
      std::cout << "skipped: giving a file to another owner needs root\n";
      continue;
    }
    Target t;
    t.dir.write_file("out.mid", "old");
    ASSERT_EQ(::link(t.at("out.mid").c_str(), t.at("kept.mid").c_str()), 0);
    if (c.other_owner) {
      ASSERT_EQ(::chown(t.at("out.mid").c_str(), 1234, 4321), 0);
    }
    ASSERT_EQ(::chmod(t.at("out.mid").c_str(), c.mode), 0);
    struct stat before = t.status("out.mid");
    ASSERT_EQ(t.write_whole("out.mid", "new"), 0);
    struct stat after = t.status("out.mid");
    EXPECT_EQ(t.dir.read_file("out.mid"), "new");
    EXPECT_EQ(after.st_mode & 07777, c.mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(t.dir.read_file("kept.mid"), "old") << "the other link still names the old file";
  }
}

TEST(OutputTargets, ANewOutputTakesItsSourcesModeUnderTheUmask) {
  const mode_t mask = ::umask(022);
  ::umask(mask);
  for (mode_t source : {0600, 0640, 0666, 04755}) {
    SCOPED_TRACE(testing::Message() << std::oct << source);
    Target t;
    t.dir.write_file("song.mid", "source");
    ASSERT_EQ(::chmod(t.at("song.mid").c_str(), source), 0);
    FileHandle h = NO_FILE;
    ASSERT_EQ(t.files.open_read(t.at("song.mid"), h), 0);
    ASSERT_EQ(t.write_whole("out.mid", "new"), 0);
    EXPECT_EQ(t.status("out.mid").st_mode & 07777, source & 0777 & ~mask) << "as cp gives it: no setuid bit";
    t.files.close(h);
  }
  Target t;
  ASSERT_EQ(t.write_whole("listing.txt", "text"), 0);
  EXPECT_EQ(t.status("listing.txt").st_mode & 07777, 0666 & ~mask) << "with no source open, as any new file";
}

// A process killed while it writes cannot clean up: the output being written
// has no name until it is complete, so nothing is left.
TEST(OutputTargets, AProcessKilledWhileWritingLeavesNothingBehind) {
  for (bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "replacing a file" : "a new file");
    Target t;
    if (replacing) t.dir.write_file("out.mid", "old");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t child = ::fork();
    if (child == 0) {
      FileHandle h = NO_FILE;
      if (t.files.create(t.at("out.mid"), h) != 0) _exit(91);
      std::string bytes(1 << 20, 'x');
      int stored = 0;
      if (t.files.write(h, reinterpret_cast<const uint8_t*>(bytes.data()), int(bytes.size()), stored) != 0) _exit(92);
      if (::write(ready[1], "r", 1) != 1) _exit(93);
      for (;;) ::pause();
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(ready[0]);
    ::close(ready[1]);
    EXPECT_EQ(t.dir.names(), replacing ? std::vector<std::string>{"out.mid"} : std::vector<std::string>{});
    if (replacing) {
      EXPECT_EQ(t.dir.read_file("out.mid"), "old");
    }
  }
}
