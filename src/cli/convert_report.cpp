/*
 * Builds the messages for what became of one file: converted, passed over, kept or failed, each as
 * text and as a JSON line. The functions only return strings, and the caller picks the stream.
 * Text passes names through shown_name, while JSON is given the path as it is. Each JSON line
 * starts with the path and then a status, which tells a reader what other keys to expect.
 */
#include "cli/convert_report.h"

#include "base/quoting.h"
#include "cli/json.h"
#include "describe/channel_text.h"

namespace {

// Drops spaces at the end only. The result points into the caller's text and must not outlive it.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

std::string counted(int64_t count, std::string_view words) { return std::to_string(count) + " " + std::string(words); }

// "  left out: A, B\n", or nothing when the list is empty.
std::string report_line(std::string_view heading, const std::vector<std::string>& items) {
  if (items.empty()) return "";
  std::string line = "  " + std::string(heading) + ": ";
  for (size_t i = 0; i < items.size(); ++i) line += (i > 0 ? ", " : "") + items[i];
  return line + "\n";
}

}  // namespace

std::string converted_text(const ConvertedFile& file) {
  std::string out = shown_name(file.path) + ": converted to " + shown_name(file.output) + " (Type " +
                    std::to_string(file.output_type) +
                    "): " + counted(file.tracks, file.tracks == 1 ? "track" : "tracks") + ", " +
                    counted(file.events, file.events == 1 ? "event" : "events") + "\n";
  std::vector<std::string> left_out;
  std::vector<std::string> changed;
  // Categories count from 1 and the last one is included, so filtered is indexed up to
  // CATEGORY_COUNT itself. A count of 12 in category 3 gives "12 of category 3" and its name.
  for (int k = 1; k <= CATEGORY_COUNT; ++k)
    if (file.filtered[k] > 0)
      left_out.push_back(counted(
          file.filtered[k], "of category " + std::to_string(k) + " " + std::string(trimmed(category_summary_name(k)))));
  // Each change goes to one of the two lists by its left_out flag, after the categories already
  // there. A count of 1 takes word, a higher one words, and 0 is not mentioned.
  for (const ChangeCount& c : file.changes)
    if (c.count > 0) (c.left_out ? left_out : changed).push_back(counted(c.count, c.count == 1 ? c.word : c.words));
  return out + report_line("left out", left_out) + report_line("changed", changed);
}

std::string converted_json(const ConvertedFile& file) {
  JsonLine j;
  j.field("path", file.path).field("status", "converted").field("output", file.output);
  j.field("type", file.output_type).field("tracks", file.tracks).field("events", file.events);
  j.key("filtered").begin_object();
  // The keys are category numbers as strings, and categories that lost nothing are absent, so the
  // object may be empty.
  for (int k = 1; k <= CATEGORY_COUNT; ++k)
    if (file.filtered[k] > 0) j.field(std::to_string(k), file.filtered[k]);
  j.end_object();
  // Unlike the text, this writes counts of 0 too. The keys stand beside "tracks" and "events" in
  // the same object, so they must differ from those.
  for (const ChangeCount& c : file.changes) j.field(c.key, c.count);
  return j.finish();
}

std::string passed_over_text(const std::string& path, const std::string& reason) {
  return shown_name(path) + ": passed over: " + reason + "\n";
}

std::string passed_over_json(const std::string& path, const std::string& reason) {
  return JsonLine().field("path", path).field("status", "passed over").field("reason", reason).finish();
}

std::string kept_text(const std::string& path, const std::string& output) {
  return shown_name(path) + ": kept the existing " + shown_name(output) + "\n";
}

std::string kept_json(const std::string& path, const std::string& output) {
  return JsonLine().field("path", path).field("status", "kept").field("output", output).finish();
}

std::string failure_text(const std::string& path, const std::string& reason) {
  return "korvane: " + shown_name(path) + ": " + reason + "\n";
}

// The reason is stored under "error" here, but under "reason" for a file passed over.
std::string failure_json(const std::string& path, const std::string& reason) {
  return JsonLine().field("path", path).field("status", "failed").field("error", reason).finish();
}
