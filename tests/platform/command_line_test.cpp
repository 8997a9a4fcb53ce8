#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

CommandLine read(std::vector<const char*> words) {
  words.insert(words.begin(), "korvane");
  return read_command_line(static_cast<int>(words.size()), words.data());
}

}  // namespace

TEST(CommandLine, WordsThatAreNoOptionsGoToTheProgram) {
  CommandLine line = read({"/cm", "-x", "song.mid"});
  EXPECT_EQ(line.action, CommandLine::Action::run);
  EXPECT_EQ(line.words, (std::vector<std::string>{"/cm", "-x", "song.mid"}));
  EXPECT_EQ(line.printer, "");
}

TEST(CommandLine, Options) {
  struct Case {
    std::vector<const char*> words;
    CommandLine::Action action;
    const char* printer;
    const char* error_part;
  };
  const Case cases[] = {
      {{"--help"}, CommandLine::Action::help, "", ""},
      {{"/CM", "--version"}, CommandLine::Action::version, "", ""},
      {{"--printer=out.txt", "/CM"}, CommandLine::Action::run, "out.txt", ""},
      {{"--printer=|lp -d office"}, CommandLine::Action::run, "|lp -d office", ""},
      {{"--printer"}, CommandLine::Action::refuse, "", "--printer=FILE"},
      {{"--printer="}, CommandLine::Action::refuse, "", "--printer=FILE"},
      {{"--colour"}, CommandLine::Action::refuse, "", "unknown option --colour"},
      {{"--", "--help"}, CommandLine::Action::run, "", ""},
      {{"-V"}, CommandLine::Action::version, "", ""},
      // Words and names that hold control bytes are shown escaped.
      {{"--\x1b]0;x\a"}, CommandLine::Action::refuse, "", "unknown option '--'$'\\033'']0;x'$'\\a'"},
      {{"--printer=/no/such/folder/\x1b[2J"},
       CommandLine::Action::refuse,
       "/no/such/folder/\x1b[2J",
       "cannot print to '/no/such/folder/'$'\\033''[2J': the folder /no/such/folder does not exist"},
  };
  for (const Case& c : cases) {
    CommandLine line = read(c.words);
    std::string name = c.words[0];
    EXPECT_EQ(line.action, c.action) << name;
    EXPECT_EQ(line.printer, c.printer) << name;
    EXPECT_NE(line.error.find(c.error_part), std::string::npos) << name << ": " << line.error;
  }
  EXPECT_EQ(read({"--", "--help"}).words, std::vector<std::string>{"--help"}) << "after -- every word goes on";
}

TEST(CommandLine, TheVersionAndTheUsage) {
  EXPECT_EQ(version_text(), "korvane 1.0.1.\n");
  std::string usage = usage_text();
  for (const char* part : {"/CM", "--printer=FILE", "--printer='|CMD'", "--help", "--version", "korvane-printout.txt"})
    EXPECT_NE(usage.find(part), std::string::npos) << part;
}
