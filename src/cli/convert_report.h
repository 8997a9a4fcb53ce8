// The report of `korvane convert` for one file: a few lines of text for
// standard error, or one JSON line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A kind of change a conversion makes, or of event it leaves out, and how often.
struct ChangeCount {
  std::string_view key;    // the JSON key
  std::string_view words;  // the text after the count, such as "End of Track events moved"
  std::string_view word;   // the same after a count of 1
  int64_t count = 0;
  bool left_out = false;  // an event not written, rather than one changed
};

struct ConvertedFile {
  std::string path;
  std::string output;
  int output_type = 0;
  int64_t tracks = 0;
  int64_t events = 0;
  int64_t filtered[17] = {};  // events left out per filtered category 1..16
  std::vector<ChangeCount> changes;
};

std::string converted_text(const ConvertedFile& file);
std::string converted_json(const ConvertedFile& file);
std::string passed_over_text(const std::string& path, const std::string& reason);
std::string passed_over_json(const std::string& path, const std::string& reason);
// An output that exists, kept with --skip-existing.
std::string kept_text(const std::string& path, const std::string& output);
std::string kept_json(const std::string& path, const std::string& output);
std::string failure_text(const std::string& path, const std::string& reason);
std::string failure_json(const std::string& path, const std::string& reason);
