// The command line of `korvane list|info|convert|check|repair|lyrics|roll`: its options, read into one
// record, and the help of each command.
#pragma once

#include <string>
#include <vector>

enum class CliCommand { list, info, convert, check, repair, lyrics, roll };

constexpr int CLI_JOBS_LIMIT = 64;

struct CliOptions {
  CliCommand command = CliCommand::list;
  std::vector<std::string> files;
  std::string output;         // -o FILE: one input's output
  std::string out_dir;        // --out-dir DIR
  std::string filters_file;   // --filters FILE; empty for every category allowed
  std::vector<int> allowed;   // --allow LIST, categories 1..16
  std::vector<int> filtered;  // --filter LIST
  bool allow_all = false;     // --allow all: every category, before the other list's
  bool filter_all = false;    // --filter all
  int drum_channel = 0;       // --drum-channel 1..16; 0 for none
  int drum_track = 0;         // --drum-track 1..99; 0 for none
  std::string drum_map;       // --drum-map FILE.DRM
  std::string charset;        // --charset NAME; empty for code page 437
  int to_type = -1;           // --to 0|1; -1 for the other type of each file
  int jobs = 0;               // -j N; 0 for the default: one per core (at most 8 for convert)
  bool force = false;
  bool skip_existing = false;  // --skip-existing: an output that exists is kept and counts as done
  bool json = false;
  bool quiet = false;
  bool raw = false;
  bool end_notes = false;  // --end-notes: repair ends notes left sounding
  bool lrc = false;        // --lrc: lyrics as timed lines
  bool map = false;        // --map: info adds the map of where each channel or track plays
};

struct CliArguments {
  enum class Action { run, help, refuse };
  Action action = Action::run;
  CliOptions options;
  std::string error;  // why the command line was refused
};

// Whether a command line selects the command-line program: its first word is a command.
bool is_cli_command(const std::string& word);
// Why a first word that is no command cannot start the screen program either,
// or empty: a word within two letters of a command ("lsit") and a word that
// names an existing file or folder are usage errors, said in a few lines.
std::string first_word_problem(const std::string& word);
// The command's word on the command line: "list", "info", "convert", "check", "repair", "lyrics" or "roll".
const char* command_name(CliCommand command);
// words: the command and what follows it.
CliArguments read_cli_arguments(const std::vector<std::string>& words);
std::string cli_help_text(CliCommand command);
