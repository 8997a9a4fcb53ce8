#include "platform/file_printer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "support/test_program.h"

namespace {

// The program ignores SIGPIPE so that a printer command that has gone away is an error number.
class IgnoreSigpipe {
 public:
  // std::signal returns the handler it replaces, and the destructor puts that one back. The
  // setting belongs to the whole process, so it must not outlive the test.
  IgnoreSigpipe() : previous_(std::signal(SIGPIPE, SIG_IGN)) {}
  ~IgnoreSigpipe() { std::signal(SIGPIPE, previous_); }
  IgnoreSigpipe(const IgnoreSigpipe&) = delete;
  IgnoreSigpipe& operator=(const IgnoreSigpipe&) = delete;

 private:
  void (*previous_)(int);
};

// Every byte value, form feeds and line ends included: the listing goes out unchanged.
std::string every_byte() {
  std::string s;
  // The first byte is a NUL, so the text has to be carried by its length and not as a C string.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s + "\r\n\f";
}

}  // namespace

TEST(FilePrinter, TheDefaultIsAPlainFileInTheCurrentDirectory) {
  FilePrinter printer;
  EXPECT_FALSE(printer.is_command());
  EXPECT_EQ(printer.target(), "korvane-printout.txt");
  EXPECT_EQ(printer.description(), "the printer file korvane-printout.txt");
  EXPECT_FALSE(printer.is_open());
}

TEST(FilePrinter, NothingIsCreatedUntilOpenedAndListingsAreAppendedUnchanged) {
  TempDirectory dir;
  dir.write_file("print.txt", std::string("earlier run\n"));
  std::string path = dir.path() + "/print.txt";
  { FilePrinter unused(dir.path() + "/never.txt"); }
  EXPECT_FALSE(dir.exists("never.txt")) << "no file when nothing is printed";

  FilePrinter printer(path);
  ASSERT_EQ(printer.open(), 0);
  EXPECT_TRUE(printer.is_open());
  ASSERT_EQ(printer.write(every_byte()), 0);
  ASSERT_EQ(printer.close(), 0);
  EXPECT_EQ(dir.read_file("print.txt"), "earlier run\n" + every_byte());
}

TEST(FilePrinter, SmallAndLargeWritesArriveInOrder) {
  TempDirectory dir;
  FilePrinter printer(dir.path() + "/print.txt");
  ASSERT_EQ(printer.open(), 0);
  std::string expected;
  // Lines of 8 to 12 bytes, 228890 in total, then a block of 300000 bytes and a last write of 3: a
  // large write must not overtake small ones still held back.
  for (int i = 0; i < 20000; ++i) {
    std::string line = "line " + std::to_string(i) + "\r\n";
    ASSERT_EQ(printer.write(line), 0);
    expected += line;
  }
  std::string block(300000, 'x');
  ASSERT_EQ(printer.write(block), 0);
  ASSERT_EQ(printer.write("end"), 0);
  expected += block + "end";
  ASSERT_EQ(printer.close(), 0);
  EXPECT_EQ(dir.read_file("print.txt"), expected);
}

TEST(FilePrinter, ACommandReadsTheListingOnItsStandardInput) {
  TempDirectory dir;
  FilePrinter printer("|cat > '" + dir.path() + "/spooled.txt'");
  EXPECT_TRUE(printer.is_command());
  EXPECT_EQ(printer.description(), "the printer command cat > '" + dir.path() + "/spooled.txt'");
  ASSERT_EQ(printer.open(), 0);
  ASSERT_EQ(printer.write(every_byte()), 0);
  // close must wait for the command to end; otherwise the file could be read while cat is still
  // writing it.
  ASSERT_EQ(printer.close(), 0);
  EXPECT_EQ(dir.read_file("spooled.txt"), every_byte());
}

TEST(FilePrinter, TheCommandDoesNotInheritTheIgnoredSigpipe) {
  IgnoreSigpipe ignore;
  TempDirectory dir;
  // An ignored signal stays ignored across exec, so the printer has to undo that for its child.
  // Here cat reports the signal state of its own process.
  FilePrinter printer("|cat /proc/self/status > '" + dir.path() + "/status.txt'");
  ASSERT_EQ(printer.open(), 0);
  ASSERT_EQ(printer.close(), 0);
  std::string status = dir.read_file("status.txt");
  size_t at = status.find("SigIgn:");
  ASSERT_NE(at, std::string::npos) << status;
  // The 7 skips "SigIgn:"; stoull passes over the blank space after it and reads the mask as
  // hexadecimal.
  unsigned long long ignored = std::stoull(status.substr(at + 7), nullptr, 16);
  // Signal n is bit n - 1 of the mask, so SIGPIPE, 13 on Linux, is bit 12.
  EXPECT_EQ(ignored & (1ull << (SIGPIPE - 1)), 0u) << "a command whose reader has gone must end as usual";
}

TEST(FilePrinter, FailuresComeBackAsErrorNumbers) {
  IgnoreSigpipe ignore;
  TempDirectory dir;
  FilePrinter missing_directory(dir.path() + "/no/such/dir/print.txt");
  EXPECT_EQ(missing_directory.open(), ENOENT);
  EXPECT_FALSE(missing_directory.is_open());
  EXPECT_EQ(missing_directory.write("x"), EBADF) << "never opened";

  FilePrinter full("/dev/full");
  ASSERT_EQ(full.open(), 0);
  ASSERT_EQ(full.write("buffered"), 0);
  EXPECT_EQ(full.flush(), ENOSPC);
  full.close();

  FilePrinter failing_command("|exit 3");
  ASSERT_EQ(failing_command.open(), 0);
  int write_error = failing_command.write(std::string(200000, 'x'));
  EXPECT_TRUE(write_error == 0 || write_error == EPIPE) << write_error;
  EXPECT_NE(failing_command.close(), 0) << "a command that fails is a failed printer";
}
