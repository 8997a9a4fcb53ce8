/*
 * Feeds word lists to read_cli_arguments and checks the outcome, which is to run with filled
 * options, to show help or to refuse with an error. No files are opened for this: the names are
 * just words, so each rule about options can be tested by itself. The action has to be looked at
 * first, because the options matter for a run and the error text for a refusal.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Words = std::vector<std::string>;

// Holds a piece of the error rather than all of it, so the rest of the wording may change.
struct RefusedCase {
  Words words;
  const char* error_part;
};

}  // namespace

// The match is exact: another case, a longer word or an empty one does not count as a command.
TEST(CliOptions, OnlyTheThreeCommandWordsSelectTheCommandLine) {
  for (const char* word : {"list", "info", "convert"}) EXPECT_TRUE(is_cli_command(word)) << word;
  for (const char* word : {"LIST", "/CM", "", "Convert", "--help", "lists"}) EXPECT_FALSE(is_cli_command(word)) << word;
}

// A value may follow as the next word, be joined with "=" or, for -j, be attached directly. After
// "--" a word is a file even when it starts with a dash, as "-b.mid" does here.
TEST(CliOptions, ReadsEveryConvertOptionInBothForms) {
  CliArguments a = read_cli_arguments({"convert", "--to",           "1",          "--out-dir=out", "--filters",
                                       "my.cfg",  "--allow",        "7,9-10",     "--filter=1",    "--drum-channel",
                                       "10",      "--drum-track=3", "--drum-map", "kit.drm",       "-f",
                                       "-j4",     "--json",         "-q",         "a.mid",         "--",
                                       "-b.mid"});
  ASSERT_EQ(a.action, CliArguments::Action::run) << a.error;
  const CliOptions& o = a.options;
  EXPECT_EQ(o.command, CliCommand::convert);
  EXPECT_EQ(o.files, (Words{"a.mid", "-b.mid"}));
  EXPECT_EQ(o.to_type, 1);
  EXPECT_EQ(o.out_dir, "out");
  EXPECT_EQ(o.filters_file, "my.cfg");
  // A list mixes numbers and ranges: "7,9-10" is spread out to 7, 9 and 10.
  EXPECT_EQ(o.allowed, (std::vector<int>{7, 9, 10}));
  EXPECT_EQ(o.filtered, (std::vector<int>{1}));
  // The channel is kept as typed, counted from 1, with no shift to the file's 0 to 15.
  EXPECT_EQ(o.drum_channel, 10);
  EXPECT_EQ(o.drum_track, 3);
  EXPECT_EQ(o.drum_map, "kit.drm");
  EXPECT_TRUE(o.force);
  EXPECT_EQ(o.jobs, 4);
  EXPECT_TRUE(o.json);
  EXPECT_TRUE(o.quiet);

  // "all" sets a flag and leaves the list for the other option, so filtering all while allowing 1
  // and 9 is not a conflict.
  CliArguments all = read_cli_arguments({"convert", "--filter", "all", "--allow=1,9", "--skip-existing", "a.mid"});
  ASSERT_EQ(all.action, CliArguments::Action::run) << all.error;
  EXPECT_TRUE(all.options.filter_all);
  EXPECT_FALSE(all.options.allow_all);
  EXPECT_EQ(all.options.allowed, (std::vector<int>{1, 9})) << "numbers beside the other option's all";
  EXPECT_TRUE(all.options.skip_existing);

  CliArguments l = read_cli_arguments({"list", "-o", "out.txt", "--raw", "--charset=latin1", "x.mid"});
  ASSERT_EQ(l.action, CliArguments::Action::run) << l.error;
  EXPECT_EQ(l.options.output, "out.txt");
  EXPECT_TRUE(l.options.raw);
  EXPECT_EQ(l.options.charset, "latin1");
  EXPECT_EQ(l.options.jobs, 0) << "no -j: one job per core";
}

// Help needs no file, and an unknown option after it does not turn it into a refusal.
TEST(CliOptions, HelpWinsOverTheRestOfTheLine) {
  for (const Words& words : {Words{"info", "--help"}, Words{"convert", "-h", "--bogus"}, Words{"list", "--help"}})
    EXPECT_EQ(read_cli_arguments(words).action, CliArguments::Action::help) << words[0];
  for (CliCommand c : {CliCommand::list, CliCommand::info, CliCommand::convert})
    EXPECT_NE(cli_help_text(c).find("Usage: korvane "), std::string::npos);
}

// The cases fall into groups: options that belong to another command, values just outside their
// range such as 65 for -j, broken lists such as "3," or the falling range "5-2", and options that
// contradict each other. Ranges are spread before they are compared, so allowing 3 clashes with
// filtering 2-4.
TEST(CliOptions, RefusesWhatItCannotDo) {
  const RefusedCase cases[] = {
      {{"convert"}, "no file named"},
      {{"info", "--json"}, "no file named"},
      {{"convert", "--bogus", "a.mid"}, "unknown option --bogus"},
      {{"info", "--raw", "a.mid"}, "unknown option --raw"},
      {{"list", "--to", "1", "a.mid"}, "unknown option --to"},
      {{"convert", "--to", "2", "a.mid"}, "--to takes 0 or 1"},
      {{"convert", "--to"}, "needs a value"},
      {{"convert", "-j", "0", "a.mid"}, "-j takes"},
      {{"convert", "-j", "65", "a.mid"}, "-j takes"},
      {{"convert", "-jx", "a.mid"}, "-j takes"},
      {{"convert", "--drum-channel", "17", "a.mid"}, "--drum-channel takes"},
      {{"convert", "--drum-track", "0", "a.mid"}, "--drum-track takes"},
      {{"convert", "--allow", "0", "a.mid"}, "--allow takes"},
      {{"convert", "--allow", "3,", "a.mid"}, "--allow takes"},
      {{"convert", "--filter", "5-2", "a.mid"}, "--filter takes"},
      {{"convert", "--allow", "3", "--filter", "2-4", "a.mid"}, "category 3 is both allowed and filtered"},
      {{"convert", "-o", "x.mid", "a.mid", "b.mid"}, "-o names the output of one file"},
      {{"convert", "-o", "x.mid", "--out-dir", "d", "a.mid"}, "exclude each other"},
      {{"convert", "--drum-map", "k.drm", "a.mid"}, "--drum-map needs --drum-channel or --drum-track"},
      {{"convert", "--json=yes", "a.mid"}, "takes no value"},
      {{"convert", "--filters=", "a.mid"}, "--filters needs a file name"},
      {{"convert", "--allow", "al", "a.mid"}, "--allow takes all or categories"},
      {{"convert", "--filter", "all,3", "a.mid"}, "--filter takes all or categories"},
      {{"convert", "--allow", "all", "--filter", "all", "a.mid"}, "exclude each other"},
      {{"convert", "--force", "--skip-existing", "a.mid"}, "exclude each other"},
      {{"list", "--skip-existing", "a.mid"}, "unknown option --skip-existing"},
  };
  for (const RefusedCase& c : cases) {
    CliArguments a = read_cli_arguments(c.words);
    EXPECT_EQ(a.action, CliArguments::Action::refuse) << c.error_part;
    EXPECT_NE(a.error.find(c.error_part), std::string::npos) << a.error;
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(a.error.rfind(c.words[0] + ": ", 0), 0u) << "the command is named first: " << a.error;
  }
}
