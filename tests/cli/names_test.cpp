// File names that hold escape sequences, line ends and bytes that are no
// UTF-8 reach no message, report or progress line raw: each is shown quoted
// and escaped, and JSON carries it exactly.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "base/quoting.h"
#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "support/test_program.h"

namespace {

using Words = std::vector<std::string>;

// A name that would set the terminal's title and start a forged line of its own.
const std::string HOSTILE = "\x1b]0;pwned\a\nkorvane: forged";

// Words and names of a case: "@" stands for the case's folder.
std::string in_folder(const std::string& word, const std::string& folder) {
  // Only a leading "@" is replaced: "@sub/x.mid" becomes the folder, a slash and "sub/x.mid",
  // while options and plain words pass through.
  return word.starts_with("@") ? folder + "/" + word.substr(1) : word;
}

// The text with the progress line's own erasing taken out.
std::string without_erasing(std::string text) {
  // The erasing sequence is four bytes: carriage return, escape, "[" and "K". It has to go before
  // the check for control bytes, which would otherwise report the progress line's own. Each round
  // shortens the text, so the loop ends.
  for (size_t at; (at = text.find("\r\x1b[K")) != std::string::npos;) text.erase(at, 4);
  return text;
}

}  // namespace

// Each case runs one command in a folder of its own and checks the output three ways: the expected
// names appear in their quoted form, the raw name appears nowhere, and no control byte but the
// line end is left.
TEST(CliNames, EveryMessageShowsANameQuotedAndEscaped) {
  const std::string E = HOSTILE;
  // A Type 0 file by default converts to Type 1, which is why the expected outputs end in "1.mid",
  // and why --to 0 passes it over.
  const std::string MIDI = type0_fixture();
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // name, bytes
    Words words;
    std::vector<std::string> shown;  // the names that must be shown, "@" for the folder
    // Handed to the streams as the terminal setting; the progress line needs it, since it draws
    // nothing elsewhere.
    bool terminal = false;
    std::string fifo = {};  // a FIFO made in the folder, for an output that is never replaced
  };
  // The name stands in turn for a source, an output, a folder, a settings file and an option's
  // value, so that the different messages that can quote it are reached. Some of these runs
  // succeed and others are refused.
  const Case cases[] = {
      {"the summary", {{E + ".mid", MIDI}}, {"info", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"a missing file", {}, {"info", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"a missing file listed", {}, {"list", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"no MIDI file", {{E + ".mid", "words"}}, {"convert", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"the conversion's report",
       {{E + ".mid", MIDI}},
       {"convert", "@" + E + ".mid"},
       {"@" + E + ".mid", "@" + E + "1.mid"}},
      {"an output that exists",
       {{E + ".mid", MIDI}, {E + "1.mid", "old"}},
       {"convert", "@" + E + ".mid"},
       {"@" + E + ".mid", "@" + E + "1.mid"}},
      {"an output kept",
       {{E + ".mid", MIDI}, {E + "1.mid", "old"}},
       {"convert", "--skip-existing", "@" + E + ".mid"},
       {"@" + E + ".mid", "@" + E + "1.mid"}},
      {"a file passed over", {{E + ".mid", MIDI}}, {"convert", "--to", "0", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"an output that is a source",
       {{E + ".mid", MIDI}, {E + "1.mid", type1_fixture()}},
       {"convert", "@" + E + ".mid", "@" + E + "1.mid"},
       {"@" + E + "1.mid"}},
      {"two inputs with one output",
       {{E + ".mid", MIDI}, {"sub/" + E + ".mid", MIDI}},
       {"convert", "--out-dir", "@out", "@" + E + ".mid", "@sub/" + E + ".mid"},
       {"@out/" + E + "1.mid", "@" + E + ".mid"}},
      {"the output cannot be made",
       {{"a.mid", MIDI}},
       {"convert", "-o", "@" + E + "/x.mid", "@a.mid"},
       {"@" + E + "/x.mid"}},
      {"the filter file", {{"a.mid", MIDI}}, {"convert", "--filters", "@" + E, "@a.mid"}, {"@" + E}},
      {"the drum map",
       {{"a.mid", MIDI}},
       {"convert", "--drum-channel", "10", "--drum-map", "@" + E, "@a.mid"},
       {"@" + E}},
      {"the listing's output", {{"a.mid", MIDI}}, {"list", "-o", "@" + E + "/x.txt", "@a.mid"}, {"@" + E + "/x.txt"}},
      {"the output folder",
       {{"a.mid", MIDI}, {E, "a file"}},
       {"convert", "--out-dir", "@" + E + "/sub", "@a.mid"},
       {"@" + E + "/sub"}},
      {"the character set", {{"a.mid", MIDI}}, {"info", "--charset", E, "@a.mid"}, {E}},
      {"the check's report", {{E + ".mid", MIDI}}, {"check", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"a missing file checked", {}, {"check", "@" + E + ".mid"}, {"@" + E + ".mid"}},
      {"the repair's report",
       {{E + ".mid", MIDI}},
       {"repair", "@" + E + ".mid"},
       {"@" + E + ".mid", "@" + E + "-repaired.mid"}},
      {"an output that is a FIFO",
       {{E + ".mid", MIDI}},
       {"convert", "@" + E + ".mid"},
       {"@" + E + "1.mid"},
       false,
       E + "1.mid"},
      {"the listing's output is a FIFO", {{"a.mid", MIDI}}, {"list", "-o", "@" + E, "@a.mid"}, {"@" + E}, false, E},
      {"the progress line",
       {{E + ".mid", MIDI}, {"a.mid", MIDI}},
       {"info", "-j", "1", "@" + E + ".mid", "@a.mid"},
       {"@" + E + ".mid"},
       true},
  };
  for (const Case& c : cases) {
    TempDirectory dir;
    std::filesystem::create_directory(dir.path() + "/sub");
    for (const auto& [name, bytes] : c.files) dir.write_file(name, bytes);
    // No process reads from this FIFO, so an ordinary open for writing would wait forever; the
    // command has to recognise it before opening it.
    if (!c.fifo.empty()) {
      ASSERT_EQ(::mkfifo((dir.path() + "/" + c.fifo).c_str(), 0600), 0);
    }
    Words words;
    for (const std::string& w : c.words) words.push_back(in_folder(w, dir.path()));
    StringSink out;
    StringSink err;
    CliStreams streams{out, err, c.terminal, 1};
    // The exit code is left unchecked, because the cases differ in whether the run succeeds.
    run_cli(words, streams);
    // Reports and errors are joined, so a name counts as shown on either stream and a raw one is
    // caught on both.
    std::string said = without_erasing(out.text + err.text);
    for (const std::string& name : c.shown)
      EXPECT_NE(said.find(shown_name(in_folder(name, dir.path()))), std::string::npos) << c.what << ":\n" << said;
    // The control byte check below lets line ends through, so a name printed raw with its line end
    // needs this check of its own.
    EXPECT_EQ(said.find(HOSTILE), std::string::npos) << c.what << ": the name itself";
    bool control_byte = std::any_of(said.begin(), said.end(), [](char ch) {
      // Without the cast, bytes of UTF-8 from 0x80 up would be negative where char is signed, and
      // would count as control bytes.
      return (static_cast<unsigned char>(ch) < 0x20 && ch != '\n') || ch == 0x7f;
    });
    EXPECT_FALSE(control_byte) << c.what << ": a control byte reached the terminal:\n" << said;
  }
}

// The three names cover a control sequence with a line end, a Latin-1 byte that is not UTF-8, and
// valid UTF-8. Both commands must give back the source path byte for byte.
TEST(CliNames, JsonCarriesEveryNameExactly) {
  TempDirectory dir;
  const std::vector<std::string> names = {HOSTILE + ".mid", "caf\xE9 latin-1.mid", "\xE6\x97\xA5\xE6\x9C\xAC.mid"};
  for (const std::string& name : names) dir.write_file(name, type0_fixture());
  for (const char* command : {"info", "convert"}) {
    Words words = {command, "--json"};
    for (const std::string& name : names) words.push_back(dir.path() + "/" + name);
    CliRun run = run_cli_here(words);
    ASSERT_EQ(run.exit_code, CLI_EXIT_DONE) << run.err;
    // The script reads the file line by line, which works only if a line end inside a name is
    // escaped in the JSON.
    dir.write_file("lines.json", run.out);
    // Python reads the escapes of bytes that are no UTF-8 back with surrogateescape.
    CliRun read = run_shell(dir.path(),
                            "python3 -c 'import json, os, sys\n"
                            "for line in open(\"lines.json\", encoding=\"utf-8\"):\n"
                            "    sys.stdout.buffer.write(os.fsencode(json.loads(line)[\"path\"]) + b\"|\")'");
    std::string expected;
    // The script ends each path with "|", since one of the names itself contains a line end. The
    // paths must also come in the order of the command line.
    for (const std::string& name : names) expected += dir.path() + "/" + name + "|";
    EXPECT_EQ(read.out, expected) << command << "\n" << read.err;
  }
}
