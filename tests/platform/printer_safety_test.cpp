// The printer never writes where it was not meant to and never hangs: the
// default file is only a regular file, a named one is checked at start, and a
// printer command's complaints are kept for the report instead of the screen.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/file_printer.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// Runs the program in dir with the given options and keys; gives its exit code.
int run_korvane(const TempDirectory& dir, const std::string& options, const std::string& keys = "") {
  // The keys file becomes the program's standard input. Screen and error output go to screen.log
  // and errors.log in the same directory, and a later run overwrites them.
  dir.write_file("keys", keys);
  // The options go into the shell line as they are, so a caller must put its own quotes around
  // words the shell would take apart.
  std::string command =
      "cd '" + dir.path() + "' && '" + KORVANE_BINARY + "' " + options + " < keys > screen.log 2> errors.log";
  int status = std::system(command.c_str());
  // WEXITSTATUS means something only after a normal exit; otherwise -1 is returned, which no exit
  // code equals.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The keys that list the first file to the printer and then leave the program.
const std::string PRINT_FIRST_FILE_AND_EXIT = std::string(" 2") + "\x7f" + "1\rY" + "\x1b\x1bY";

Bytes one_note_song() {
  return SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();
}

// Runs the test's body with the current directory in dir, where the default printout lives.
class InDirectory {
 public:
  // With a null buffer glibc's getcwd allocates one of the right size, which the destructor frees.
  // The initializer runs before chdir, so it holds the directory to go back to.
  explicit InDirectory(const std::string& dir) : previous_(getcwd(nullptr, 0)) {
    if (chdir(dir.c_str()) != 0) ADD_FAILURE() << "chdir " << dir;
  }
  ~InDirectory() {
    // The path is still needed here, so it is freed after the way back and not before.
    if (chdir(previous_) != 0) ADD_FAILURE() << "chdir back";
    std::free(previous_);
  }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  char* previous_;
};

// Standard error sent to a file for the test's body, to see what reaches it.
class CapturedStandardError {
 public:
  // dup keeps the real standard error open under another number, before the body below replaces
  // descriptor 2.
  explicit CapturedStandardError(const std::string& path) : saved_(dup(STDERR_FILENO)) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // After dup2 descriptor 2 refers to the file by itself, so fd can be closed. Child processes
    // inherit descriptor 2, so their output would land in the file as well.
    dup2(fd, STDERR_FILENO);
    ::close(fd);
  }
  ~CapturedStandardError() {
    dup2(saved_, STDERR_FILENO);
    ::close(saved_);
  }
  CapturedStandardError(const CapturedStandardError&) = delete;
  CapturedStandardError& operator=(const CapturedStandardError&) = delete;

 private:
  int saved_;
};

}  // namespace

TEST(PrinterSafety, TheDefaultPrintoutIsOnlyEverARegularFile) {
  TempDirectory dir;
  dir.write_file("victim.txt", std::string("keep me\n"));
  dir.write_file("old-printout.txt", std::string("earlier\n"));
  ASSERT_EQ(mkfifo((dir.path() + "/fifo").c_str(), 0600), 0);
  int reader = ::open((dir.path() + "/fifo-read").c_str(), O_RDONLY | O_NONBLOCK);  // no such fifo yet
  ASSERT_LT(reader, 0);
  ASSERT_EQ(mkfifo((dir.path() + "/fifo-read").c_str(), 0600), 0);
  // A nonblocking open for reading succeeds on a FIFO without a writer. With this reader in place
  // an open for writing would succeed too, so "fifo-read" can be refused only for being no regular
  // file.
  reader = ::open((dir.path() + "/fifo-read").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  // The targets of the links are relative, so they are looked up in the directory of the link
  // itself.
  ASSERT_EQ(symlink("victim.txt", (dir.path() + "/link").c_str()), 0);
  ASSERT_EQ(symlink("nowhere.txt", (dir.path() + "/dangling").c_str()), 0);

  struct Case {
    std::string path;
    bool opens;
    const char* what;
  };
  const Case cases[] = {
      {dir.path() + "/new.txt", true, "a file that does not exist is created"},
      {dir.path() + "/old-printout.txt", true, "a regular file is appended to"},
      {dir.path() + "/link", false, "a link to a file the user can write"},
      {dir.path() + "/dangling", false, "a link to nothing: nothing is created at its end"},
      {dir.path() + "/fifo", false, "a FIFO without a reader, at once instead of waiting for one"},
      {dir.path() + "/fifo-read", false, "a FIFO with a reader"},
      {"/dev/null", false, "a device"},
  };
  for (const Case& c : cases) {
    // Starts at -1 to show that a refusal hands back no descriptor.
    int fd = -1;
    int error = open_regular_file_to_append(c.path.c_str(), fd);
    EXPECT_EQ(error == 0, c.opens) << c.what << ": " << std::strerror(error);
    EXPECT_EQ(fd >= 0, c.opens) << c.what;
    if (fd >= 0) {
      EXPECT_EQ(::write(fd, "listing\n", 8), 8);
      // Opening a FIFO without waiting takes O_NONBLOCK, but the flag must not remain on the
      // descriptor handed back.
      EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "writes wait as a file's do";
      ::close(fd);
    }
  }
  ::close(reader);
  // These checks look at the far ends of the links: the victim has no new bytes, and nowhere.txt
  // was not created.
  EXPECT_EQ(dir.read_file("victim.txt"), "keep me\n");
  EXPECT_FALSE(dir.exists("nowhere.txt"));
  EXPECT_EQ(dir.read_file("old-printout.txt"), "earlier\nlisting\n");
  EXPECT_EQ(dir.read_file("new.txt"), "listing\n");
}

TEST(PrinterSafety, TheDefaultPrinterRefusesALinkWhereANamedOneFollowsIt) {
  TempDirectory dir;
  dir.write_file("victim.txt", std::string("keep me\n"));
  ASSERT_EQ(symlink("victim.txt", (dir.path() + "/" + DEFAULT_PRINTOUT).c_str()), 0);
  {
    // The default target is a bare name, so the printer finds the link only with the current
    // directory moved here.
    InDirectory here(dir.path());
    FilePrinter printer;
    // ELOOP is what open gives for a symbolic link when told not to follow one.
    EXPECT_EQ(printer.open(), ELOOP);
    EXPECT_FALSE(printer.is_open());
  }
  EXPECT_EQ(dir.read_file("victim.txt"), "keep me\n");

  // The same link, now given as a path by the user: it is followed, and the listing is added to
  // victim.txt.
  FilePrinter named(dir.path() + "/" + DEFAULT_PRINTOUT);
  ASSERT_EQ(named.open(), 0) << "a file the user names is opened as it is";
  ASSERT_EQ(named.write("listing\n"), 0);
  ASSERT_EQ(named.close(), 0);
  EXPECT_EQ(dir.read_file("victim.txt"), "keep me\nlisting\n");
}

TEST(PrinterSafety, ANamedPrinterFileWhoseFolderCannotTakeItIsRefusedAtStart) {
  TempDirectory dir;
  dir.write_file("plain", std::string("x"));
  // Mode 0500 lets the folder be read and entered but not written to.
  ASSERT_EQ(mkdir((dir.path() + "/locked").c_str(), 0500), 0);
  struct Case {
    std::string target;
    std::string problem;  // a part of the message; empty when the target is fine
  };
  // "print.txt" has no folder part, so the current folder counts. "|lp" is a command and has no
  // folder to check. /dev/null is accepted even for a user who may not create files in /dev.
  std::vector<Case> cases = {
      {dir.path() + "/print.txt", ""},
      {"print.txt", ""},
      {"|lp", ""},
      {"/dev/null", ""},
      {dir.path() + "/no/such/print.txt", "the folder " + dir.path() + "/no/such does not exist"},
      {dir.path() + "/plain/print.txt", dir.path() + "/plain is not a folder"},
  };
  // The superuser may write in any folder.
  if (geteuid() != 0) cases.push_back({dir.path() + "/locked/print.txt", "is not writable"});
  for (const Case& c : cases) {
    std::string problem = printer_file_problem(c.target);
    if (c.problem.empty()) {
      EXPECT_EQ(problem, "") << c.target;
    } else {
      EXPECT_NE(problem.find(c.problem), std::string::npos) << c.target << ": " << problem;
    }
  }
  // Gives back the write permission before the temporary directory is removed.
  chmod((dir.path() + "/locked").c_str(), 0700);

  std::string missing = dir.path() + "/no/such/print.txt";
  std::string option = "--printer=" + missing;
  // The first word is the program's name, as in main, so the count of 3 includes it.
  const char* argv[] = {"korvane", option.c_str(), "/CM"};
  CommandLine line = read_command_line(3, argv);
  EXPECT_EQ(line.action, CommandLine::Action::refuse);
  EXPECT_NE(line.error.find("does not exist"), std::string::npos) << line.error;

  // Refused before anything is done: the automatic run converts nothing.
  dir.write_file("SONG.MID", one_note_song());
  // The quotes keep the option one word for the shell, whatever the path holds.
  EXPECT_EQ(run_korvane(dir, "'" + option + "' /CM", " \r"), USAGE_EXIT_CODE);
  EXPECT_NE(dir.read_file("errors.log").find("cannot print to " + missing), std::string::npos)
      << dir.read_file("errors.log");
  // SONG.MID was there to be converted, so a missing SONG1.MID shows that the run stopped before
  // its work.
  EXPECT_FALSE(dir.exists("SONG1.MID"));
}

TEST(PrinterSafety, OptionsForHelpAndARawPrinter) {
  struct Case {
    std::vector<const char*> words;
    CommandLine::Action action;
    bool raw;
  };
  // Help is chosen wherever "-h" stands among the options, but after "--" it is an ordinary
  // argument and the program runs.
  const Case cases[] = {
      {{"-h"}, CommandLine::Action::help, false},      {{"/CM", "-h"}, CommandLine::Action::help, false},
      {{"--", "-h"}, CommandLine::Action::run, false}, {{"--printer-raw"}, CommandLine::Action::run, true},
      {{"/CM"}, CommandLine::Action::run, false},
  };
  for (const Case& c : cases) {
    std::vector<const char*> argv = {"korvane"};
    argv.insert(argv.end(), c.words.begin(), c.words.end());
    CommandLine line = read_command_line(static_cast<int>(argv.size()), argv.data());
    EXPECT_EQ(line.action, c.action) << c.words.back();
    EXPECT_EQ(line.printer_raw, c.raw) << c.words.back();
  }
  EXPECT_NE(usage_text().find("-h, --help"), std::string::npos);
  EXPECT_NE(usage_text().find("--printer-raw"), std::string::npos);

  TempDirectory dir;
  ASSERT_EQ(run_korvane(dir, "--help"), 0);
  std::string help = dir.read_file("screen.log");
  ASSERT_EQ(run_korvane(dir, "-h"), 0);
  EXPECT_EQ(dir.read_file("screen.log"), help);
  // The screen must hold the usage text and nothing else, not even a title or an extra line end.
  EXPECT_EQ(help, usage_text());
}

TEST(PrinterSafety, APrinterCommandsStandardErrorIsKeptForTheReportOfItsFailure) {
  TempDirectory dir;
  std::signal(SIGPIPE, SIG_IGN);
  {
    // Has to be in place before open starts the command, since a child gets the standard error of
    // that moment.
    CapturedStandardError captured(dir.path() + "/stderr.txt");
    // cat first reads the whole listing, so the write cannot fail and the failure comes from the
    // exit status alone.
    FilePrinter failing("|cat > /dev/null; echo 'lp: paper jam' >&2; exit 3");
    ASSERT_EQ(failing.open(), 0);
    ASSERT_EQ(failing.write("listing\n"), 0);
    // The command's own status, 3, is not passed on: a failed command is reported as EIO.
    EXPECT_EQ(failing.close(), EIO);
    EXPECT_EQ(failing.command_errors(), "lp: paper jam\n");

    // This command writes to standard error but ends with status 0, so close succeeds; its words
    // must not reach our standard error either.
    FilePrinter chatty("|cat > /dev/null; echo 'request id is office-7' >&2");
    ASSERT_EQ(chatty.open(), 0);
    EXPECT_EQ(chatty.close(), 0);
  }
  std::signal(SIGPIPE, SIG_DFL);
  EXPECT_EQ(dir.read_file("stderr.txt"), "") << "nothing of the commands reaches our standard error";

  // The whole program: the command's words come after the report of its failure, below the exit screen.
  dir.write_file("SONG.MID", one_note_song());
  // Inside single quotes the bar, semicolons and redirections reach the program as one option, and
  // the shell that runs the program does not act on them.
  int code =
      run_korvane(dir, "'--printer=|cat > /dev/null; echo lp: paper jam >&2; exit 1'", PRINT_FIRST_FILE_AND_EXIT);
  // The program ends with the printer's error number, and the same number, 5 on Linux, stands in
  // the "Error 5: " looked for below.
  EXPECT_EQ(code, EIO);
  std::string errors = dir.read_file("errors.log");
  size_t report = errors.find("Error 5: ");
  ASSERT_NE(report, std::string::npos) << errors;
  // The command's words must start right after the line end of the report. rfind takes their last
  // occurrence, because the same words are part of the command itself, which the report may quote.
  EXPECT_EQ(errors.rfind("lp: paper jam"), errors.find('\n', report) + 1) << errors;
}
