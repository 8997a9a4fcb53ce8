// `korvane check` and `korvane repair`: what is wrong with each file, and a
// repaired copy of it with a report of the fixes.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/options.h"
#include "repair/smf_repair.h"

// Writes bytes through the command line's file services: a new file is put in
// place only once it is whole, and replaces an existing one only when that is
// allowed. Empty, or why not.
std::string write_output(const std::string& output, const std::vector<uint8_t>& bytes, bool force);

int run_check(const CliOptions& o, CliStreams& streams);
int run_repair(const CliOptions& o, CliStreams& streams);

// One file's report: the text lines after its path, and the JSON line.
std::string check_text(const std::string& path, const std::vector<Problem>& problems);
std::string check_json(const std::string& path, const std::vector<Problem>& problems);
std::string repair_text(const std::string& path, const std::string& output, const std::vector<Problem>& fixes);
std::string repair_json(const std::string& path, const std::string& output, const std::vector<Problem>& fixes);
