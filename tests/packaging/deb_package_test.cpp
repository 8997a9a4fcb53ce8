// The Debian package that `make deb` builds, made here from this build's own
// binary: its files and control fields, installed with dpkg into a scratch
// root and run from there; and its bash completion, called as bash calls it.
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "base/version.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

namespace fs = std::filesystem;

const std::string SOURCE_DIR = KORVANE_SOURCE_DIR;

// The status is the command's exit code, or -1 when it could not be started or did not exit
// normally.
struct CommandResult {
  int status;
  std::string output;
};

// Runs a shell command and returns its exit status and standard output.
CommandResult run(const std::string& command) {
  CommandResult result{-1, ""};
  // The command goes through the shell, and the pipe carries standard output alone. Callers that
  // want error text in the result add 2>&1 themselves.
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return result;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) result.output.append(buffer, got);
  // pclose returns a wait status, not an exit code: a command that exits with 1 gives 256 on
  // Linux, which WEXITSTATUS turns back into 1. That macro has a meaning only after WIFEXITED has
  // said yes.
  int status = pclose(pipe);
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

// Single quotes make the shell take blanks, dollar signs and double quotes literally. The word
// must not hold a single quote, which would end the quoting early.
std::string shell_word(const std::string& word) { return "'" + word + "'"; }

// Strips newlines and blanks from the end only. Output that is nothing but a newline becomes
// empty, which is how a completion without replies compares equal to "".
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

// "1.0.1." as the package version shows it: 1.0.1.
std::string package_version() {
  std::string version = PROGRAM_VERSION;
  if (!version.empty() && version.back() == '.') version.pop_back();
  return version;
}

// On failure the returned text names the path. Two different files that both cannot be read
// therefore still compare unequal, and the failed check shows which paths they were.
std::string read_text(const fs::path& path) {
  CommandResult cat = run("cat " + shell_word(path.string()));
  return cat.status == 0 ? cat.output : "(cannot read " + path.string() + ")";
}

// A package built into a temporary folder from the binary of this build.
class DebPackage : public testing::Test {
 protected:
  // Runs before each test of the fixture, so each one builds its own package in its own folder. A
  // skip or a failed ASSERT here keeps the test body from running.
  void SetUp() override {
    if (run("command -v dpkg-deb dpkg-shlibdeps strip >/dev/null 2>&1").status != 0)
      GTEST_SKIP() << "needs dpkg-deb, dpkg-shlibdeps and strip (apt-get install dpkg-dev binutils)";
    // The script prints the package's path; its complaints go to the test's log.
    CommandResult built = run(shell_word(SOURCE_DIR + "/packaging/build-deb.sh") + " " + shell_word(KORVANE_BINARY) +
                              " " + shell_word(dir.path() + "/out"));
    ASSERT_EQ(built.status, 0) << built.output;
    architecture = trimmed(run("dpkg --print-architecture").output);
    deb = dir.path() + "/out/korvane_" + package_version() + "_" + architecture + ".deb";
    // The script must print exactly this path and nothing else on standard output. It also ties
    // the file name to the program's version and the machine's architecture.
    ASSERT_EQ(trimmed(built.output), deb);
  }

  // Asks dpkg-deb for a single field, in which case it prints the value without the field's name.
  // The closing newline is trimmed.
  std::string field(const std::string& name) const {
    return trimmed(run("dpkg-deb -f " + shell_word(deb) + " " + name).output);
  }

  // Installs the package with dpkg into an empty root of its own, with an
  // empty package database (so its dependencies are not there to check).
  fs::path install() const {
    fs::path root = fs::path(dir.path()) / "root";
    fs::path database = root / "var/lib/dpkg";
    // The folders come first, because the database files written next go inside them. The path
    // given to write_file starts at dir, so "root/var/lib/dpkg/" is the same place as database.
    for (const char* folder : {"info", "updates", "triggers"}) fs::create_directories(database / folder);
    for (const char* file : {"status", "available"}) dir.write_file("root/var/lib/dpkg/" + std::string(file), "");
    // --force-not-root lets an ordinary user install, and --force-depends turns the dependencies
    // that the empty database lacks into warnings. The log goes to /dev/null so that dpkg writes
    // no log file.
    CommandResult installed = run("dpkg --root=" + shell_word(root.string()) +
                                  " --force-not-root --force-depends --log=/dev/null -i " + shell_word(deb) + " 2>&1");
    // EXPECT is used because ASSERT returns without a value and cannot stand in a function that
    // returns a path. A failed install is therefore reported, and the calling test still goes on.
    EXPECT_EQ(installed.status, 0) << installed.output;
    // Asks the scratch database as well: a package that was unpacked but not configured would show
    // another status line.
    CommandResult status = run("dpkg --root=" + shell_word(root.string()) + " -s korvane 2>&1");
    EXPECT_NE(status.output.find("Status: install ok installed"), std::string::npos) << status.output;
    return root;
  }

  // Holds the built package, the scratch root and the test's own files.
  TempDirectory dir;
  std::string architecture;
  std::string deb;
};

}  // namespace

TEST_F(DebPackage, HoldsTheBinaryManPageCompletionAndCopyright) {
  // Lines such as "-rwxr-xr-x root/root 357224 2026-12-25 08:13 ./usr/bin/korvane".
  CommandResult listing = run("dpkg-deb -c " + shell_word(deb));
  ASSERT_EQ(listing.status, 0);
  std::map<std::string, std::string> files;
  std::istringstream lines(listing.output);
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string mode, owner, size, date, time, path;
    // Splits at blanks, so the six words of a listing line fall into place whatever the padding
    // between the columns.
    words >> mode >> owner >> size >> date >> time >> path;
    EXPECT_EQ(owner, "root/root") << line;
    // Folders have their mode checked and are then left out of the map, which keeps the comparison
    // below to files.
    if (mode[0] == 'd')
      EXPECT_EQ(mode, "drwxr-xr-x") << line;
    else
      files[path] = mode;
  }
  const std::map<std::string, std::string> expected = {
      {"./usr/bin/korvane", "-rwxr-xr-x"},
      {"./usr/share/man/man1/korvane.1.gz", "-rw-r--r--"},
      {"./usr/share/bash-completion/completions/korvane", "-rw-r--r--"},
      {"./usr/share/doc/korvane/copyright", "-rw-r--r--"},
  };
  // Comparing whole maps makes an extra file fail the test just as a missing one or a wrong mode
  // does.
  EXPECT_EQ(files, expected);
}

TEST_F(DebPackage, ControlFieldsNameTheVersionArchitectureAndLibraries) {
  EXPECT_EQ(field("Package"), "korvane");
  EXPECT_EQ(field("Version"), package_version());
  EXPECT_EQ(field("Architecture"), architecture);
  EXPECT_NE(field("Maintainer").find('@'), std::string::npos);
  // A missing field gives an empty string, on which stoi throws, and that fails the test too.
  EXPECT_GT(std::stoi(field("Installed-Size")), 0);
  EXPECT_NE(field("Description").find("MIDI"), std::string::npos);
  // The libraries the binary links, each at a version this machine has: dpkg -i works here.
  std::string depends = field("Depends");
  for (const char* package : {"libc6 (>= ", "libstdc++6 (>= "})
    EXPECT_NE(depends.find(package), std::string::npos) << depends;
  // The field is a list such as "libc6 (>= 2.34), libstdc++6 (>= 12)". It is cut at the commas,
  // and reading by words drops the blank that follows each comma.
  std::istringstream entries(depends);
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream words(entry);
    std::string name, relation, version;
    words >> name >> relation >> version;
    // The single quotes keep the shell from expanding ${Version}, which is a placeholder for
    // dpkg-query to fill in.
    std::string installed = trimmed(run("dpkg-query -W -f='${Version}' " + shell_word(name) + " 2>/dev/null").output);
    ASSERT_FALSE(installed.empty()) << name << " is not installed here";
    // A dependency without a version is met by whichever version is installed.
    if (relation.empty()) continue;
    relation = relation.substr(1);  // "(>=" -> ">="
    version.pop_back();             // "2.34)" -> "2.34"
    // dpkg gives its answer as the exit status, 0 when the relation holds. The relation has to be
    // quoted, or the shell would take ">=" for a redirection.
    EXPECT_EQ(
        run("dpkg --compare-versions " + shell_word(installed) + " " + shell_word(relation) + " " + shell_word(version))
            .status,
        0)
        << name << " " << installed << " is not " << relation << " " << version;
  }
}

TEST_F(DebPackage, InstallsIntoAScratchRootAndRuns) {
  fs::path root = install();
  fs::path binary = root / "usr/bin/korvane";
  // The program prints its version with the final dot that package_version() removes, so the
  // constant is used as it stands.
  EXPECT_EQ(run(shell_word(binary.string()) + " --version").output, std::string("korvane ") + PROGRAM_VERSION + "\n");
  CommandResult help = run(shell_word(binary.string()) + " --help");
  EXPECT_EQ(help.status, 0);
  // rfind with position 0 can match only at the start, so this checks that the help begins with
  // the usage line.
  EXPECT_EQ(help.output.rfind("Usage: korvane", 0), 0u) << help.output;
  // Stripped: the symbol table stays behind.
  EXPECT_EQ(run("readelf -S " + shell_word(binary.string()) + " | grep -c '\\.symtab'").output, "0\n");
  // The page is compared after unpacking, because the compressed bytes can differ between gzip
  // settings while the text is the same.
  EXPECT_EQ(run("gzip -dc " + shell_word((root / "usr/share/man/man1/korvane.1.gz").string())).output,
            read_text(SOURCE_DIR + "/doc/korvane.1"));
  EXPECT_EQ(read_text(root / "usr/share/bash-completion/completions/korvane"),
            read_text(SOURCE_DIR + "/packaging/korvane.bash-completion"));
}

TEST_F(DebPackage, InstalledBinaryDescribesAFile) {
  fs::path root = install();
  // Already quoted here, so it goes into the commands below without another shell_word.
  std::string binary = shell_word((root / "usr/bin/korvane").string());
  // The 96 given to the builder is the division that both forms of the output are searched for.
  dir.write_file("SONG.MID", SmfBuilder(1, 96)
                                 .track()
                                 .tempo(0, 600000)
                                 .end_of_track()
                                 .track()
                                 .program(0, 2, 5)
                                 .note_on(0, 2, 60, 64)
                                 .note_off(96, 2, 60)
                                 .end_of_track()
                                 .bytes());
  std::string song = shell_word(dir.path() + "/SONG.MID");
  // Input comes from /dev/null, so a program that waits for keys meets the end of its input
  // instead of hanging the test.
  CommandResult info = run("cd " + shell_word(dir.path()) + " && " + binary + " info " + song + " </dev/null 2>&1");
  // A binary without the command line takes the word for the screen program's and waits for keys.
  if (info.output.find("keyboard input ended") != std::string::npos)
    GTEST_SKIP() << "this korvane has no `korvane info` yet";
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_NE(info.output.find("96"), std::string::npos) << "no division in:\n" << info.output;
  // The JSON form parses, and the division is among its values.
  CommandResult json = run(binary + " info --json " + song + " | /usr/bin/python3 -c '" +
                           "import json, sys\n"
                           "def values(v):\n"
                           "    if isinstance(v, dict): v = list(v.values())\n"
                           "    if isinstance(v, list): return [x for item in v for x in values(item)]\n"
                           "    return [v]\n"
                           "text = sys.stdin.read().strip()\n"
                           "decoder, at, found = json.JSONDecoder(), 0, []\n"
                           "while at < len(text):\n"
                           "    value, at = decoder.raw_decode(text, at)\n"
                           "    found += values(value)\n"
                           "    while at < len(text) and text[at].isspace(): at += 1\n"
                           "print(96 in found)\n" +
                           "' 2>&1");
  EXPECT_EQ(json.output, "True\n");
}

TEST(BashCompletion, CompletesCommandsOptionsValuesAndMidiFiles) {
  if (run("command -v bash >/dev/null").status != 0) GTEST_SKIP() << "needs bash";
  TempDirectory dir;
  fs::create_directories(dir.path() + "/here/songs");
  // The names mix upper and lower case, and "--odd.mid" looks like an option, so it is a fit reply
  // where a file is wanted. The last three are not MIDI files and turn up only where another kind
  // of file is asked for.
  for (const char* name : {"A.MID", "b.mid", "Mixed.Mid", "--odd.mid", "notes.txt", "kit.DRM", "MidFiltr.CFG"})
    dir.write_file("here/" + std::string(name), "");
  // Every extension of a MIDI file in any case; names that only look like one; a folder with one.
  fs::create_directories(dir.path() + "/kinds/old.mid");
  for (const char* name : {"a.kar", "B.KAR", "c.Rmi", "d.SMF", "e.midi", "F.MIDI", "g.mid", "h.midx", "i.mid.txt",
                           "mid", "kar", "j.karaoke", "k.sm", "l.rmid", "m.drm"})
    dir.write_file("kinds/" + std::string(name), "");
  // Completes the command line as bash does at its end: words split at blanks,
  // the last one (maybe empty) the word to complete. Prints the replies sorted, one line.
  dir.write_file("complete.sh",
                 "source " + shell_word(SOURCE_DIR + "/packaging/korvane.bash-completion") +
                     "\n"
                     "complete -p korvane | grep -q -- '-F _korvane korvane$' || { echo 'not registered'; exit 1; }\n"
                     "read -ra COMP_WORDS <<< \"$1\"\n"
                     "[[ $1 == *' ' ]] && COMP_WORDS+=('')\n"
                     "COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) COMP_LINE=$1 COMP_POINT=${#1}\n"
                     "_korvane korvane \"${COMP_WORDS[COMP_CWORD]}\" \"${COMP_WORDS[COMP_CWORD - 1]}\"\n"
                     "printf '%s\\n' \"${COMPREPLY[@]}\" | LC_ALL=C sort | paste -sd ' '\n");
  struct Case {
    const char* line;
    const char* replies;
  };
  // A final blank in a line asks for the next word, its absence for the rest of the last one.
  // Replies stand in the byte order of the C locale, with dashes before capitals and capitals
  // before small letters: "--odd.mid A.MID Mixed.Mid b.mid songs".
  const Case cases[] = {
      {"korvane ", "--help --version check convert info list lyrics repair roll"},
      {"korvane re", "repair"},
      {"korvane co", "convert"},
      {"korvane list -", "--charset --force --help --output --raw -f -h -o"},
      {"korvane info --", "--charset --help --jobs --json --map"},
      {"korvane lyrics --", "--charset --help --json --lrc"},
      {"korvane convert --d", "--drum-channel --drum-map --drum-track"},
      {"korvane convert --f", "--filter --filters --force"},
      {"korvane convert --to ", "0 1"},
      {"korvane convert --allow 1", "1 10 11 12 13 14 15 16"},
      {"korvane convert --filter 7", "7"},
      {"korvane convert --allow a", "all"},
      {"korvane convert --s", "--skip-existing"},
      {"korvane convert ", "--odd.mid A.MID Mixed.Mid b.mid songs"},
      {"korvane info A.MID ", "--odd.mid A.MID Mixed.Mid b.mid songs"},
      {"korvane list A.MID --q", ""},
      {"korvane convert b.mid --qu", "--quiet"},
      {"korvane convert -- --", "--odd.mid"},
      {"korvane convert -- --to ", "--odd.mid A.MID Mixed.Mid b.mid songs"},
      {"korvane info ../kinds/",
       "../kinds/B.KAR ../kinds/F.MIDI ../kinds/a.kar ../kinds/c.Rmi ../kinds/d.SMF ../kinds/e.midi ../kinds/g.mid "
       "../kinds/old.mid"},
      {"korvane convert -- ../kinds/",
       "../kinds/B.KAR ../kinds/F.MIDI ../kinds/a.kar ../kinds/c.Rmi ../kinds/d.SMF ../kinds/e.midi ../kinds/g.mid "
       "../kinds/old.mid"},
      {"korvane convert --drum-map ../kinds/", "../kinds/m.drm ../kinds/old.mid"},
      {"korvane convert --out-dir ../kinds/", "../kinds/old.mid"},
      {"korvane convert --drum-map ", "kit.DRM songs"},
      {"korvane convert --filters ", "MidFiltr.CFG songs"},
      {"korvane convert --out-dir ", "songs"},
      {"korvane list -o ", "--odd.mid A.MID MidFiltr.CFG Mixed.Mid b.mid kit.DRM notes.txt songs"},
      {"korvane convert -j ", ""},
      {"korvane convert --drum-channel ", ""},
      {"korvane info --charset shift_j", "SHIFT_JIS SHIFT_JISX0213"},
      {"korvane list --charset latin1", "LATIN1 LATIN10"},
      {"korvane /CM ", ""},
      {"korvane --printer=x ", ""},
  };
  for (const Case& c : cases) {
    // Runs inside "here", so bare names complete from that folder and "../kinds/" leads to its
    // neighbour.
    CommandResult result =
        run("cd " + shell_word(dir.path() + "/here") + " && bash ../complete.sh " + shell_word(c.line) + " 2>&1");
    EXPECT_EQ(result.status, 0) << c.line << ": " << result.output;
    EXPECT_EQ(trimmed(result.output), c.replies) << "completing \"" << c.line << "\"";
  }

  // Each command's long options, as its help names them, are the ones completed: the two cannot drift apart.
  for (const char* command : {"list", "info", "convert", "check", "repair", "lyrics", "roll"}) {
    // Picks every long option out of the help text, however often it is mentioned, and puts the
    // set in the same order and on one line as complete.sh does. Short options such as -h do not
    // fit the pattern.
    CommandResult help = run(shell_word(KORVANE_BINARY) + " " + command +
                             " --help | grep -o -- '--[a-z][a-z-]*' | LC_ALL=C sort -u | paste -sd ' '");
    // The two dashes narrow the replies to long options, matching what was picked from the help. A
    // single dash would bring the short ones in as well.
    CommandResult completed = run("cd " + shell_word(dir.path() + "/here") + " && bash ../complete.sh " +
                                  shell_word(std::string("korvane ") + command + " --") + " 2>&1");
    EXPECT_EQ(trimmed(completed.output), trimmed(help.output)) << command;
  }
}
