/*
 * Turns the words of a command line into CliOptions, or into a refusal with its reason.
 * read_cli_arguments finds the command, looks each option up in one table, lets apply() store its
 * value and, after the last word, has check_together() test the rules between options. In these
 * helpers an empty string means no objection, and the first objection ends the reading. Separate
 * functions explain a first word that is no command and give each command's help text. A new
 * option needs a Key, a table row, a case in apply() and a line of help.
 */
#include "cli/options.h"

#include <algorithm>
#include <charconv>
#include <string_view>

#include "base/quoting.h"
#include "platform/folders.h"
#include "platform/path_files.h"

namespace {

// One bit per command, so that a table row can join all the commands that take its option.
// read_cli_arguments tests the current command's bit against that set.
constexpr unsigned LIST = 1u << 0;
constexpr unsigned INFO = 1u << 1;
constexpr unsigned CONVERT = 1u << 2;
constexpr unsigned CHECK = 1u << 3;
constexpr unsigned REPAIR = 1u << 4;
constexpr unsigned LYRICS = 1u << 5;
constexpr unsigned ROLL = 1u << 6;

// Names what an option sets, apart from how it is spelled: the table maps spellings to keys, and
// apply() switches on the key.
enum class Key {
  output,
  out_dir,
  filters,
  allow,
  filter,
  drum_channel,
  drum_track,
  drum_map,
  charset,
  to,
  jobs,
  force,
  skip_existing,
  json,
  quiet,
  raw,
  end_notes,
  lrc,
  map,
  help
};

// One row of the option table: the spellings of an option, whether it has a value and where it may
// stand.
struct OptionForm {
  std::string_view long_name;  // without "--"
  char short_name;             // 0 for none
  // When true, a value must come attached or as the next word; when false, an attached value is
  // refused.
  bool takes_value;
  // The bits of the commands that accept the option; under the others it is refused as unknown.
  unsigned commands;
  Key key;
};

// Long names are compared whole, so a shortened --out is not taken for --output. Names and letters
// must stay unique, because the lookup goes through the whole table and a later match would
// replace an earlier one.
constexpr OptionForm OPTIONS[] = {
    {"output", 'o', true, LIST | CONVERT | REPAIR | ROLL, Key::output},
    {"out-dir", 0, true, CONVERT | REPAIR, Key::out_dir},
    {"filters", 0, true, CONVERT, Key::filters},
    {"allow", 0, true, CONVERT, Key::allow},
    {"filter", 0, true, CONVERT, Key::filter},
    {"drum-channel", 0, true, CONVERT, Key::drum_channel},
    {"drum-track", 0, true, CONVERT, Key::drum_track},
    {"drum-map", 0, true, CONVERT, Key::drum_map},
    {"charset", 0, true, LIST | INFO | LYRICS | ROLL, Key::charset},
    {"to", 0, true, CONVERT, Key::to},
    {"jobs", 'j', true, INFO | CONVERT, Key::jobs},
    {"force", 'f', false, LIST | CONVERT | REPAIR | ROLL, Key::force},
    {"skip-existing", 0, false, CONVERT, Key::skip_existing},
    {"json", 0, false, INFO | CONVERT | CHECK | REPAIR | LYRICS, Key::json},
    {"quiet", 'q', false, CONVERT, Key::quiet},
    {"raw", 0, false, LIST, Key::raw},
    {"end-notes", 0, false, REPAIR, Key::end_notes},
    {"lrc", 0, false, LYRICS, Key::lrc},
    {"map", 0, false, INFO, Key::map},
    {"help", 'h', false, LIST | INFO | CONVERT | CHECK | REPAIR | LYRICS | ROLL, Key::help},
};

// The 0 after the switch fits no table row, so a command without a case here would have all its
// options refused, --help included.
unsigned command_bit(CliCommand command) {
  switch (command) {
    case CliCommand::list:
      return LIST;
    case CliCommand::info:
      return INFO;
    case CliCommand::convert:
      return CONVERT;
    case CliCommand::check:
      return CHECK;
    case CliCommand::repair:
      return REPAIR;
    case CliCommand::lyrics:
      return LYRICS;
    case CliCommand::roll:
      return ROLL;
  }
  return 0;
}

// A whole decimal number from low to high, or false.
bool read_number(std::string_view text, int low, int high, int& value) {
  int parsed = 0;
  // from_chars accepts no leading space or plus sign and reports overflow as an error. It stops at
  // the first character that is no digit, so the test of end is what refuses "12x".
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  if (parsed < low || parsed > high) return false;
  // Written only once all tests have passed, so a refused text leaves the caller's value as it
  // was.
  value = parsed;
  return true;
}

// "1,3,7" or ranges such as "9-12", each a category 1..16.
bool read_categories(std::string_view text, std::vector<int>& categories) {
  // Adds to the list and does not clear it: "1,9-12" appends 1, 9, 10, 11 and 12 to what is there.
  // After a refusal the items before the bad one remain, which does no harm because the caller
  // then refuses the whole command line.
  if (text.empty()) return false;
  while (!text.empty()) {
    size_t comma = text.find(',');
    std::string_view item = text.substr(0, comma);
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    // A comma at the very end is caught here, since the loop would otherwise stop as if the list
    // were complete. An empty item in the middle, as in "1,,3", fails in read_number.
    if (comma != std::string_view::npos && text.empty()) return false;
    // Only the first dash splits, so "9-12-14" hands "12-14" to read_number, which refuses it. A
    // range that runs backwards, such as "12-9", is refused below.
    size_t dash = item.find('-');
    int first = 0;
    int last = 0;
    if (dash == std::string_view::npos) {
      if (!read_number(item, 1, 16, first)) return false;
      last = first;
    } else if (!read_number(item.substr(0, dash), 1, 16, first) || !read_number(item.substr(dash + 1), 1, 16, last) ||
               last < first) {
      return false;
    }
    // A single number has last equal to first and is added once. Duplicates are kept: "1,1-2" puts
    // 1 in twice.
    for (int k = first; k <= last; ++k) categories.push_back(k);
  }
  return true;
}

// Stores one option's value; an empty answer, or why the value is refused.
std::string apply(CliOptions& o, Key key, const std::string& value) {
  // An option with a single value may be repeated and the last one holds, whereas the numbers of
  // --allow and --filter add up over all their uses. Flags ignore the value, which is empty for
  // them.
  switch (key) {
    case Key::output:
      o.output = value;
      return value.empty() ? "-o needs a file name" : "";
    case Key::out_dir:
      o.out_dir = value;
      return value.empty() ? "--out-dir needs a folder" : "";
    case Key::filters:
      o.filters_file = value;
      return value.empty() ? "--filters needs a file name" : "";
    case Key::allow:
      // "all" sets a flag of its own and leaves the list alone. So --allow all can stand beside
      // --filter 10, and the two remain distinguishable when the filters are set up.
      if (value == "all") {
        o.allow_all = true;
        return "";
      }
      return read_categories(value, o.allowed) ? "" : "--allow takes all or categories 1 to 16, such as 1,3,9-12";
    case Key::filter:
      if (value == "all") {
        o.filter_all = true;
        return "";
      }
      return read_categories(value, o.filtered) ? "" : "--filter takes all or categories 1 to 16, such as 1,3,9-12";
    case Key::drum_channel:
      return read_number(value, 1, 16, o.drum_channel) ? "" : "--drum-channel takes a channel from 1 to 16";
    case Key::drum_track:
      return read_number(value, 1, 99, o.drum_track) ? "" : "--drum-track takes a track from 1 to 99";
    case Key::drum_map:
      o.drum_map = value;
      return value.empty() ? "--drum-map needs a file name" : "";
    case Key::charset:
      o.charset = value;
      return value.empty() ? "--charset needs a character set name" : "";
    case Key::to:
      return read_number(value, 0, 1, o.to_type) ? "" : "--to takes 0 or 1";
    case Key::jobs:
      // The message spells out the upper limit, so a change of CLI_JOBS_LIMIT needs a change here
      // and in the help texts.
      return read_number(value, 1, CLI_JOBS_LIMIT, o.jobs) ? "" : "-j takes a number of jobs from 1 to 64";
    case Key::force:
      o.force = true;
      return "";
    case Key::skip_existing:
      o.skip_existing = true;
      return "";
    case Key::json:
      o.json = true;
      return "";
    case Key::quiet:
      o.quiet = true;
      return "";
    case Key::raw:
      o.raw = true;
      return "";
    case Key::end_notes:
      o.end_notes = true;
      return "";
    case Key::lrc:
      o.lrc = true;
      return "";
    case Key::map:
      o.map = true;
      return "";
    // read_cli_arguments answers help before it calls this function; the case only keeps the
    // switch complete.
    case Key::help:
      return "";
  }
  return "";
}

// The rules between options, once all are read.
std::string check_together(const CliOptions& o) {
  // The rules are tried in order and the first one broken is reported, so a line with several
  // mistakes shows one at a time.
  if (o.files.empty()) return "no file named";
  // The list command is not held to this rule, because the listings of several files may go one
  // after another into the same output.
  if ((o.command == CliCommand::convert || o.command == CliCommand::repair) && !o.output.empty() && o.files.size() > 1)
    return "-o names the output of one file; use --out-dir for several";
  // Has a message of its own because roll does not take --out-dir, which the message above
  // recommends.
  if (o.command == CliCommand::roll && !o.output.empty() && o.files.size() > 1)
    return "-o names the output of one file; without it each picture goes beside its file";
  if (o.lrc && o.json) return "--lrc and --json exclude each other";
  if (o.map && o.json) return "--map draws for the terminal; it and --json exclude each other";
  if (!o.output.empty() && !o.out_dir.empty()) return "-o and --out-dir exclude each other";
  // 0 stands for a drum option that was not given, as both numbers are read from 1 up. One of the
  // two is enough, since convert picks the one that suits the source's type.
  if (!o.drum_map.empty() && o.drum_channel == 0 && o.drum_track == 0)
    return "--drum-map needs --drum-channel or --drum-track";
  if (o.force && o.skip_existing) return "--force and --skip-existing exclude each other";
  if (o.allow_all && o.filter_all) return "--allow all and --filter all exclude each other";
  // Only numbers against numbers clash here: --allow 1-3 with --filter 3,5 is refused because of
  // 3, while numbers against the other option's "all" pass.
  for (int k : o.allowed)
    if (std::find(o.filtered.begin(), o.filtered.end(), k) != o.filtered.end())
      return "category " + std::to_string(k) + " is both allowed and filtered";
  return "";
}

// These must be the words command_name() returns. is_cli_command accepts what stands here, but
// read_cli_arguments then finds the command through command_name(), so a word added only here
// would pass and leave the command at its default.
constexpr const char* COMMAND_WORDS[] = {"list", "info", "convert", "check", "repair", "lyrics", "roll"};
constexpr size_t TYPING_SLIPS = 2;  // letters left out, added, or typed for others

// The edit distance of two words, their letters compared without case.
size_t edit_distance(std::string_view a, std::string_view b) {
  auto folded = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // A single row of the distance table is enough. Before round i, row[j] holds the distance from
  // the first i - 1 letters of a to the first j letters of b; at the start that is j, for adding j
  // letters to nothing.
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    // Keeps the value up and to the left, which the inner loop overwrites before the next column
    // needs it.
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t above = row[j];
      size_t replaced = diagonal + (folded(a[i - 1]) == folded(b[j - 1]) ? 0 : 1);
      // The three choices are to drop a letter of a, to add a letter of b, or to match or replace
      // one. Two neighbouring letters swapped cost 2: "lsit" is 2 away from "list", just within
      // TYPING_SLIPS.
      row[j] = std::min({above + 1, row[j - 1] + 1, replaced});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Returns a message for a first word that is no command, or an empty string when there is nothing
// to say. Callers need to rule out real commands with is_cli_command first, because an exact
// command word would come back as its own suggestion. Paths are looked at before spellings, so an
// existing folder "lst" is explained as a folder and not taken for a mistyped list.
std::string first_word_problem(const std::string& word) {
  // Options are the screen program's to read, and "/CM" is its switch in any letter case.
  if (word.empty() || word[0] == '-' || edit_distance(word, "/CM") == 0) return "";
  std::string name = quoted_name(word);
  if (is_folder(word))
    return "korvane: " + name + " is a folder, not a command; to convert its MIDI files:\n  korvane convert " + name +
           "/*.mid\nor to work in it on the screen:\n  cd " + name + " && korvane\n";
  if (file_identity(word).exists)
    return "korvane: " + name + " is a file, not a command; to list, describe or convert it:\n  korvane list " + name +
           "\n  korvane info " + name + "\n  korvane convert " + name + "\n";
  const char* nearest = nullptr;
  // Starts one above the limit, so only a distance of 0 to 2 can win. The strict comparison below
  // keeps the earlier command when two are equally near.
  size_t nearest_distance = TYPING_SLIPS + 1;
  for (const char* command : COMMAND_WORDS) {
    size_t distance = edit_distance(word, command);
    if (distance < nearest_distance) {
      nearest = command;
      nearest_distance = distance;
    }
  }
  // A word near no command brings no message here, so an empty answer does not mean that the word
  // is a command.
  if (nearest == nullptr) return "";
  return "korvane: unknown command " + quoted_name(word) + "; did you mean " + quoted_name(nearest) +
         "?\nTry 'korvane --help' for the commands.\n";
}

// Compares exactly, letter case included: "LIST" is no command, though first_word_problem would
// suggest "list" for it.
bool is_cli_command(const std::string& word) {
  return std::find_if(std::begin(COMMAND_WORDS), std::end(COMMAND_WORDS),
                      [&](const char* command) { return word == command; }) != std::end(COMMAND_WORDS);
}

// Expects the command as the first word, then options and files in any order. Every return hands
// back the same result object, so after a refusal or a request for help the options hold only what
// was read up to that point.
CliArguments read_cli_arguments(const std::vector<std::string>& words) {
  CliArguments result;
  CliOptions& o = result.options;
  // Sets the action and the message and returns a copy of the result, so that each refusal below
  // is a single return statement. The command's name goes in front, which is why the command is
  // settled before the options are read.
  auto refuse = [&](std::string why) {
    result.action = CliArguments::Action::refuse;
    result.error = std::string(command_name(o.command)) + ": " + why;
    return result;
  };
  if (words.empty() || !is_cli_command(words[0])) return refuse("no command");
  for (CliCommand command : {CliCommand::list, CliCommand::info, CliCommand::convert, CliCommand::check,
                             CliCommand::repair, CliCommand::lyrics, CliCommand::roll})
    if (words[0] == command_name(command)) o.command = command;
  unsigned bit = command_bit(o.command);

  bool options_end = false;
  for (size_t i = 1; i < words.size(); ++i) {
    const std::string& word = words[i];
    // A lone "-" is too short to be an option and counts as a file name. After "--" each word
    // does, so "-- -x.mid" names the file "-x.mid".
    if (options_end || word.size() < 2 || word[0] != '-') {
      o.files.push_back(word);
      continue;
    }
    if (word == "--") {
      options_end = true;
      continue;
    }
    // --name, --name=VALUE, -x, -x VALUE, -xVALUE.
    const OptionForm* option = nullptr;
    std::string value;
    bool value_attached = false;
    if (word[1] == '-') {
      std::string_view body = std::string_view(word).substr(2);
      // Only the first equals sign splits, so --output=a=b.mid gives the value "a=b.mid". Without
      // one, equals is npos and the name is the whole body.
      size_t equals = body.find('=');
      std::string_view name = body.substr(0, equals);
      for (const OptionForm& s : OPTIONS)
        if (s.long_name == name) option = &s;
      if (equals != std::string_view::npos) {
        value = std::string(body.substr(equals + 1));
        // Kept apart from value because an attached value can be empty: "--output=" has one, which
        // apply() refuses, and must not take the next word in its place.
        value_attached = true;
      }
    } else {
      // Only the first letter is looked up, and what follows it is its value: "-j4" means 4 jobs.
      // Flags cannot be bundled: in "-qf" the f counts as a value for q and is refused below.
      for (const OptionForm& s : OPTIONS)
        if (s.short_name != 0 && s.short_name == word[1]) option = &s;
      if (word.size() > 2) {
        value = word.substr(2);
        value_attached = true;
      }
    }
    // An option that belongs to another command gets the same answer as a misspelt one: --raw is
    // known to list but unknown to convert.
    if (option == nullptr || (option->commands & bit) == 0) return refuse("unknown option " + word);
    // Answered before the check for files, so "convert --help" works with no file named. A mistake
    // in an earlier word is still reported first.
    if (option->key == Key::help) {
      result.action = CliArguments::Action::help;
      return result;
    }
    if (!option->takes_value && value_attached) return refuse("option " + word + " takes no value");
    if (option->takes_value && !value_attached) {
      if (i + 1 >= words.size()) return refuse("option " + word + " needs a value");
      // The next word is taken whatever it looks like, so "--drum-map -f" reads "-f" as the file
      // name. Moving i on keeps the loop from reading that word a second time.
      value = words[++i];
    }
    if (std::string why = apply(o, option->key, value); !why.empty()) return refuse(why);
  }
  // Runs after the last word, so the rules hold in whatever order the options were given.
  if (std::string why = check_together(o); !why.empty()) return refuse(why);
  return result;
}

// The texts are written by hand and do not follow the code. The options of each command, ranges
// such as 1-64 for --jobs and the naming of outputs must be changed here whenever the table,
// apply() or the planning of outputs changes.
std::string cli_help_text(CliCommand command) {
  switch (command) {
    case CliCommand::list:
      return "Usage: korvane list [OPTIONS] FILE...\n"
             "Writes each file's printed listing (its header line and every event) to standard output.\n"
             "\n"
             "  -o, --output FILE  write the listings to FILE instead (an existing FILE needs --force)\n"
             "  -f, --force        replace an existing output file\n"
             "      --raw          the listing's bytes unchanged (code page 437), not as UTF-8 text\n"
             "      --charset NAME decode texts from the files as NAME (any iconv name: latin1, shift_jis,\n"
             "                     utf-8, ...); the default shows them as code page 437\n"
             "  -h, --help         show this help\n"
             "\n"
             "Exit status: 0 when every file was listed, 1 when any failed, 2 for a usage error.\n";
    case CliCommand::info:
      return "Usage: korvane info [OPTIONS] FILE...\n"
             "Writes each file's summary: format, tracks, division, tempo, measures, a row per channel\n"
             "(Type 0) or per track (Type 1), the categories used and the Roland and Yamaha fit.\n"
             "\n"
             "      --json         one JSON object per file, one a line\n"
             "      --map          add a map of where each channel (Type 0) or track plays: a column per\n"
             "                     measure or group of measures, as wide as the terminal (80 otherwise),\n"
             "                     each cell shaded by how much sounds in it\n"
             "      --charset NAME decode texts from the files as NAME (any iconv name); the default\n"
             "                     shows them as code page 437\n"
             "  -j, --jobs N       read N files at once (1-64; default: one per core)\n"
             "  -h, --help         show this help\n"
             "\n"
             "Exit status: 0 when every file was read, 1 when any failed, 2 for a usage error.\n";
    case CliCommand::convert:
      return "Usage: korvane convert [OPTIONS] FILE...\n"
             "Converts each Type 0 file to Type 1 and each Type 1 or Type 2 file to Type 0 (the\n"
             "patterns of a Type 2 file one after another), and reports on standard error what\n"
             "was written and what was changed or left out.\n"
             "\n"
             "      --to 0|1          convert only to this type; files already of it are passed over\n"
             "  -o, --output FILE     the output of the one input\n"
             "      --out-dir DIR     write the outputs to DIR (made when missing) instead of beside\n"
             "                        their sources\n"
             "      --filters FILE    the filter settings of a saved filter file (a MidFiltr.CFG);\n"
             "                        without it every category is kept\n"
             "      --allow LIST      allow these categories (1-16, such as 1,3,9-12, or all)\n"
             "      --filter LIST     filter these categories (the same forms); both apply after\n"
             "                        --filters, and one option's numbers win over the other's all\n"
             "      --drum-channel N  the drum channel (1-16) of Type 0 sources\n"
             "      --drum-track N    the drum track (1-99) of Type 1 sources\n"
             "      --drum-map FILE   the drum conversion map (.DRM) for that channel or track\n"
             "  -f, --force           replace an existing output (never a source)\n"
             "      --skip-existing   keep an output that exists and count its file as done\n"
             "  -j, --jobs N          convert N files at once (1-64; default: the cores, up to 8)\n"
             "      --json            the reports as one JSON object per file on standard output\n"
             "  -q, --quiet           no report for files converted; failures are still named\n"
             "  -h, --help            show this help\n"
             "\n"
             "The default output is beside the source: its name with 1 (Type 1 output) or 0 (Type 0\n"
             "output) added before the extension, which becomes .mid unless it is .mid in any letter\n"
             "case (song.mid -> song1.mid, SONG.MID -> SONG1.MID, take.rmi -> take0.mid).\n"
             "\n"
             "Exit status: 0 when every file was done, 1 when any failed, 2 for a usage error.\n";
    case CliCommand::check:
      return "Usage: korvane check [OPTIONS] FILE...\n"
             "Reports every problem of each file: its kind, its severity (error, warning, note), the byte\n"
             "offset, track and tick where it lies, and what it means. A sound file shows \"ok\".\n"
             "\n"
             "      --json         one JSON object per file, one a line\n"
             "  -h, --help         show this help\n"
             "\n"
             "Exit status: 0 when no file has an error, 1 when any has, 2 for a usage error.\n";
    case CliCommand::repair:
      return "Usage: korvane repair [OPTIONS] FILE...\n"
             "Writes each file again as a file of the same type that every reader reads alike, keeping\n"
             "every event it can read, and reports on standard error what it fixed. A file without\n"
             "errors is written unchanged.\n"
             "\n"
             "  -o, --output FILE  the output of the one input\n"
             "      --out-dir DIR  write the outputs to DIR instead of beside their sources\n"
             "  -f, --force        replace an existing output (never a source)\n"
             "      --end-notes    end the notes a track leaves sounding at the track's end\n"
             "      --json         the reports as one JSON object per file on standard output\n"
             "  -h, --help         show this help\n"
             "\n"
             "The default output is beside the source, with -repaired added before the extension\n"
             "(song.mid -> song-repaired.mid, take.rmi -> take-repaired.mid).\n"
             "\n"
             "Exit status: 0 when every file was repaired, 1 when any failed, 2 for a usage error.\n";
    case CliCommand::lyrics:
      return "Usage: korvane lyrics [OPTIONS] FILE...\n"
             "Writes the sung words of each file: its Lyric events, or the Text events of a karaoke\n"
             "file (those starting with @ are its headers: @T title, @L language, @K version), as\n"
             "lines and verses.\n"
             "\n"
             "      --lrc          one [mm:ss.xx] line per line of the song, at its first syllable's time\n"
             "      --json         one JSON object per file: its charset, headers and syllables, each\n"
             "                     with its seconds, tick, measure.beat.tick and text\n"
             "      --charset NAME decode the words as NAME (any iconv name); by default valid UTF-8 is\n"
             "                     UTF-8, Japanese Shift_JIS is Shift_JIS, anything else Windows-1252\n"
             "  -h, --help         show this help\n"
             "\n"
             "A file without words says so and counts as done.\n"
             "Exit status: 0 when every file was read, 1 when any failed, 2 for a usage error.\n";
    case CliCommand::roll:
      return "Usage: korvane roll [OPTIONS] FILE...\n"
             "Draws each file as a piano roll in SVG: the measures numbered from left to right, the\n"
             "pitches from bottom to top with the octaves named, each note coloured by its channel,\n"
             "the drums in a lane of their own, the tempo and meter changes, and a legend of the\n"
             "channels with their tracks and General MIDI programs.\n"
             "\n"
             "  -o, --output FILE  the picture of the one input (- for standard output)\n"
             "  -f, --force        replace an existing output (never a source)\n"
             "      --charset NAME decode the track names as NAME (any iconv name)\n"
             "  -h, --help         show this help\n"
             "\n"
             "The default output is beside the source, its extension replaced (song.mid -> song.svg).\n"
             "\n"
             "Exit status: 0 when every file was drawn, 1 when any failed, 2 for a usage error.\n";
  }
  return "";
}

// The one spelling of each command, used to recognise it and to begin its error messages. It
// returns literals, so the pointer stays valid and the caller frees nothing.
const char* command_name(CliCommand command) {
  switch (command) {
    case CliCommand::list:
      return "list";
    case CliCommand::info:
      return "info";
    case CliCommand::convert:
      return "convert";
    case CliCommand::check:
      return "check";
    case CliCommand::repair:
      return "repair";
    case CliCommand::lyrics:
      return "lyrics";
    case CliCommand::roll:
      return "roll";
  }
  return "";
}
