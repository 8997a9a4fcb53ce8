/*
 * Checks files for problems or writes repaired copies of them, one after the other in command-line
 * order. Both loops reuse one open file object, so each file is read whole before it is checked or
 * repaired. A file that fails is reported and the loop goes on; the failure is remembered and
 * shows in the exit code. Problems and fixes share one list type, so both reports place them the
 * same way. Check results go to standard output in either form, while repair results go to
 * standard error as text and to standard output as JSON.
 */
#include "cli/check_command.h"

#include <cerrno>
#include <cstring>

#include "base/quoting.h"
#include "cli/convert_report.h"
#include "cli/json.h"
#include "cli/output_plan.h"
#include "engine/open_file.h"
#include "platform/path_files.h"

namespace {

constexpr const char* REPAIRED_MARK = "-repaired";

// Reads the whole of path into the open file; empty, or why it cannot be read.
std::string read_whole_file(OpenFile& file, FileServices& files, const std::string& path) {
  IoFailure failure = file.read_whole(files, path);
  return failed(failure) ? std::strerror(failure.error_number) : "";
}

// Where in the file a problem lies: "byte 1234, track 2, tick 960".
std::string place_of(const Problem& p) {
  std::string place = "byte " + std::to_string(p.offset);
  // A problem tied to no track or tick leaves that part out, so one with neither reads just "byte
  // 14".
  if (p.track != NO_TRACK) place += ", track " + std::to_string(p.track);
  if (p.tick != NO_TICK) place += ", tick " + std::to_string(p.tick);
  return place;
}

// Each object has the same keys: a missing track or tick becomes null here, where the text form
// drops it. An empty list still gives an empty array under key.
void add_problems(JsonLine& json, std::string_view key, const std::vector<Problem>& problems) {
  json.key(key).begin_array();
  for (const Problem& p : problems) {
    json.begin_object().field("kind", problem_kind_name(p.kind)).field("severity", severity_name(p.severity));
    json.field("offset", p.offset);
    if (p.track == NO_TRACK) {
      json.key("track").null();
    } else {
      json.field("track", p.track);
    }
    if (p.tick == NO_TICK) {
      json.key("tick").null();
    } else {
      json.field("tick", p.tick);
    }
    json.field("text", p.text).end_object();
  }
  json.end_array();
}

// With JSON asked for, the text is not written at all, so a caller that wants it on standard error
// as well has to write it itself.
void write_report(CliStreams& streams, const CliOptions& o, const std::string& text, const std::string& json) {
  if (o.json) {
    streams.out.write(json);
  } else {
    streams.err.write(text);
  }
}

int exit_code(bool any_failed) { return any_failed ? CLI_EXIT_FAILED : CLI_EXIT_DONE; }

}  // namespace

// Creates, fills and closes the file in that order, each step running only if the one before
// returned 0. The text returned at the end is for whichever step failed first.
std::string write_output(const std::string& output, const std::vector<uint8_t>& bytes, bool force) {
  PathFileServices files;
  files.allow_replacing(force);
  files.set_scratch_folder(folder_of_path(output));
  FileHandle handle = NO_FILE;
  int error = files.create(output, handle);
  if (error == 0) {
    int stored = 0;
    error = files.write(handle, bytes.data(), static_cast<int>(bytes.size()), stored);
    // A write that stores fewer bytes than given without an error counts as a full disk: 4096
    // given and 1000 stored becomes ENOSPC, so a cut-off file is abandoned instead of closed.
    if (error == 0 && stored != static_cast<int>(bytes.size())) error = ENOSPC;
    if (error != 0) {
      files.abandon_created_files();
    } else {
      error = files.close(handle);
    }
  }
  if (error == 0) return "";
  return error == EEXIST ? quoted_name(output) + " exists (--force replaces it)"
                         : "writing " + quoted_name(output) + ": " + std::strerror(error);
}

std::string check_text(const std::string& path, const std::vector<Problem>& problems) {
  if (problems.empty()) return shown_name(path) + ": ok\n";
  std::string text = shown_name(path) + ":\n";
  for (const Problem& p : problems)
    text += std::string("  ") + severity_name(p.severity) + " " + problem_kind_name(p.kind) + " (" + place_of(p) +
            "): " + p.text + "\n";
  return text;
}

std::string check_json(const std::string& path, const std::vector<Problem>& problems) {
  JsonLine json;
  json.field("path", path);
  add_problems(json, "problems", problems);
  return json.finish();
}

std::string repair_text(const std::string& path, const std::string& output, const std::vector<Problem>& fixes) {
  // An empty list still means a copy was written, as run_repair writes the bytes whether or not
  // there were fixes.
  if (fixes.empty()) return shown_name(path) + " -> " + shown_name(output) + ": no errors, written unchanged\n";
  std::string text = shown_name(path) + " -> " + shown_name(output) + ": " + std::to_string(fixes.size()) +
                     (fixes.size() == 1 ? " fix" : " fixes") + "\n";
  for (const Problem& p : fixes)
    text += std::string("  ") + problem_kind_name(p.kind) + " (" + place_of(p) + "): " + p.text + "\n";
  return text;
}

std::string repair_json(const std::string& path, const std::string& output, const std::vector<Problem>& fixes) {
  JsonLine json;
  json.field("path", path).field("output", output);
  add_problems(json, "fixes", fixes);
  return json.finish();
}

int run_check(const CliOptions& o, CliStreams& streams) {
  PathFileServices files;
  OpenFile file;
  bool any_error = false;
  for (const std::string& path : o.files) {
    if (std::string why = read_whole_file(file, files, path); !why.empty()) {
      any_error = true;
      write_report(streams, o, failure_text(path, why), failure_json(path, why));
      // In JSON mode write_report has sent only the JSON line, so the text is added here; in text
      // mode it is already out. Either way standard error gets the message once.
      if (o.json) streams.err.write(failure_text(path, why));
      continue;
    }
    CheckResult result = file.check();
    // The exit code follows has_error(), not whether the list is empty, and one file with an error
    // decides it for the whole run.
    any_error = any_error || result.has_error();
    if (o.json) {
      streams.out.write(check_json(path, result.problems));
    } else {
      streams.out.write(check_text(path, result.problems));
    }
  }
  return exit_code(any_error);
}

int run_repair(const CliOptions& o, CliStreams& streams) {
  OutputPlan plan(o.files, o.output, o.out_dir, REPAIRED_MARK);
  PathFileServices files;
  OpenFile file;
  bool any_failed = false;
  for (size_t index = 0; index < o.files.size(); ++index) {
    const std::string& path = o.files[index];
    // Only records and reports the failure. It cannot leave the loop, so every use is followed by
    // continue.
    auto fail = [&](const std::string& why) {
      any_failed = true;
      streams.err.write(failure_text(path, why));
      if (o.json) streams.out.write(failure_json(path, why));
    };
    if (std::string why = read_whole_file(file, files, path); !why.empty()) {
      // A source that yields no output is declined in the plan before the loop moves on to the
      // next one.
      plan.decline(index);
      fail(why);
      continue;
    }
    RepairResult result = file.repair({o.end_notes});
    if (!result.repaired) {
      plan.decline(index);
      fail("not a Standard MIDI File: no \"MThd\" header, nothing to repair");
      continue;
    }
    std::string output = plan.output_path(index, 0);
    // The first reason found stands: the plan's claim, then an existing file, then the write
    // itself. Nothing is written unless the claim succeeded.
    std::string why = plan.claim(index, 0);
    // This look comes before the write, so a file may still appear in between; write_output has
    // its own answer for EEXIST.
    if (why.empty() && !o.force && file_identity(output).exists) why = output + " exists (--force replaces it)";
    if (why.empty()) why = write_output(output, result.bytes, o.force);
    if (!why.empty()) {
      fail(why);
      continue;
    }
    write_report(streams, o, repair_text(path, output, result.fixes), repair_json(path, output, result.fixes));
  }
  return exit_code(any_failed);
}
