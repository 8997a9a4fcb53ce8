// Checking and repairing a Standard MIDI File over its bytes: what is wrong
// with it, each problem with its byte offset, track and tick, and a file of
// the same type that every reader reads alike, keeping every event that can
// be read. Both come from one reading of the file, so repair fixes exactly
// what check names.
//
//   CheckResult found = check_smf(bytes);
//   RepairResult repaired = repair_smf(bytes, {.end_notes = true});
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

enum class ProblemKind : uint8_t {
  not_midi,
  file_too_short,
  riff_wrapper,
  header_not_at_start,
  header_length,
  format,
  division,
  track_count,
  type_0_tracks,
  no_tracks,
  chunk_type,
  chunk_past_end,
  chunk_length,
  unknown_chunk,
  bytes_outside_chunks,
  missing_end_of_track,
  bytes_after_end_of_track,
  event_cut,
  data_byte_high,
  running_status_without_status,
  running_status_after_meta,
  running_status_after_sysex,
  system_message_in_file,
  sysex_unterminated,
  number_too_long,
  meta_length,
  meta_value,
  stuck_note,
  orphan_note_off,
  smpte_timing,
};

// error: the format forbids it, or readers read it differently;
// warning: allowed but risky; note: unusual but sound.
enum class Severity : uint8_t { error, warning, note };

constexpr int NO_TRACK = 0;  // the problem is of the file, not of one track
constexpr int64_t NO_TICK = -1;

struct Problem {
  ProblemKind kind = ProblemKind::not_midi;
  Severity severity = Severity::error;
  int64_t offset = 0;    // byte offset in the file
  int track = NO_TRACK;  // track chunk, from 1
  int64_t tick = NO_TICK;
  std::string text;  // what is wrong, for check; what was done, for repair
};

struct CheckResult {
  std::vector<Problem> problems;
  bool has_error() const;
};

struct RepairOptions {
  bool end_notes = false;  // end notes left sounding at their track's end
};

struct RepairResult {
  bool repaired = false;  // false: no header in the file, nothing written
  std::vector<uint8_t> bytes;
  std::vector<Problem> fixes;  // empty when the bytes are the source's, unchanged
};

CheckResult check_smf(std::span<const uint8_t> bytes);
RepairResult repair_smf(std::span<const uint8_t> bytes, const RepairOptions& options = {});

// The names of the JSON output: "chunk_length", "error".
const char* problem_kind_name(ProblemKind kind);
const char* severity_name(Severity severity);
