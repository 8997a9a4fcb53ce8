/*
 * Builds the report on one scanned file, as aligned text or as one JSON line. Both forms take
 * their rows from for_each_row and their tempo, remark and fit from the same helpers, so a change
 * in a helper shows in both. A row only refers to a slot of the summary table, so the scan's
 * records must stay alive and unchanged while a report is built. Descriptions pass through the
 * decoder, which appends them as UTF-8.
 */
#include "cli/info_report.h"

#include <cstdio>
#include <string_view>
#include <vector>

#include "analysis/track_scan.h"
#include "base/quoting.h"
#include "cli/json.h"
#include "describe/channel_text.h"
#include "platform/charset.h"

namespace {

constexpr int TYPE0_CHANNELS = 16;
// The scans read one track of a Type 0 file, as its conversion does.
constexpr std::string_view TYPE0_FIRST_TRACK_ONLY = "Only the first track of a Type 0 file is read.";

// A row of the summary: a channel of a Type 0 file, or a track of a Type 1 file.
struct Row {
  int track = 0;  // 0 for a channel row
  const TrackSummary& slot;
  // A Type 1 track without channel messages has no channel of its own.
  bool has_channel() const { return track == 0 ? slot.channel != NO_CHANNEL : slot.has_channel_messages; }
};

// An SMPTE file counts frames: it has no measures.
bool has_measures(const ScannedFile& file) { return !smpte_timing(file.header.division).smpte; }

// Tempo changes the text names before it only counts the rest.
constexpr size_t TEMPOS_SHOWN = 8;

// A Type 2 file is not Type 0, so it gets track rows and the remark on tracks.
bool is_type0(const ScannedFile& file) { return file.header.format == 0; }

// The summary shows 120 when the file sets no tempo.
int tempo_of(const ScannedFile& file) { return file.results.first_tempo == 0 ? 120 : file.results.first_tempo; }

// The summary names a channel in use; a track always has its row.
template <class Visit>
void for_each_row(const ScannedFile& file, Visit&& visit) {
  // The slots have two meanings: for Type 0 they are indexed by channel from 0, otherwise by track
  // from 1, with slot 0 left unvisited.
  if (is_type0(file)) {
    for (int c = 0; c < TYPE0_CHANNELS; ++c)
      if (file.summary.slots[c].channel != NO_CHANNEL) visit(Row{0, file.summary.slots[c]});
    return;
  }
  // The bound is tracks_to_walk and not track_count, which may lie above LAST_TRACK_SLOT, as
  // remark() shows.
  int32_t tracks = tracks_to_walk(file.header);
  for (int32_t t = 1; t <= tracks; ++t) visit(Row{static_cast<int>(t), file.summary.slots[t]});
}

// The screen shows a track's fit beside its note count, so only a track with notes has one.
bool roland_fit(const Row& row) { return row.track > 0 && row.slot.notes >= MIN_TRACK_NOTES && row.slot.roland_fit; }
// A flag set in a slot with fewer than MIN_TRACK_NOTES notes is not shown, and channel rows, whose
// track is 0, have no fit at all.
bool yamaha_fit(const Row& row) { return row.track > 0 && row.slot.notes >= MIN_TRACK_NOTES && row.slot.yamaha_fit; }

// Takes off spaces only and returns a view into the caller's text, which must outlive the result.
// A text of nothing but spaces gives an empty view.
std::string_view trimmed(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// What the summary says of tracks it does not read.
std::string_view remark(const ScannedFile& file) {
  // The two cases exclude each other, so one remark is enough. An empty view means there is
  // nothing to say, and both reports then leave the remark out.
  if (is_type0(file) && file.header.track_count > 1) return TYPE0_FIRST_TRACK_ONLY;
  if (!is_type0(file) && file.header.track_count > LAST_TRACK_SLOT) return trimmed(TRACKS_BEYOND_SLOTS_TEXT);
  return {};
}

// A text that fills the width or exceeds it still gets one space, so that it never touches what
// follows: 5 letters at width 5 come back as 6 characters.
std::string padded(const std::string& text, size_t width) {
  return text.size() >= width ? text + " " : text + std::string(width - text.size(), ' ');
}

// The star in the format takes the width from the arguments, so right(42, 6) is four spaces and
// 42. A longer number is not cut but widens its column.
std::string right(int64_t value, int width) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%*lld", width, static_cast<long long>(value));
  return buffer;
}

}  // namespace

std::string info_text(const ScannedFile& file, CharsetDecoder& decoder) {
  const SmfHeader& h = file.header;
  std::string out = shown_name(file.path) + "\n";
  out += "  Type " + std::to_string(h.format) + ", " + std::to_string(h.track_count) + " tracks, division " +
         division_text(h.division) + ", tempo " + std::to_string(tempo_of(file)) + ", ";
  // Without measures the whole phrase is left out, where info_json writes null.
  if (has_measures(file)) out += std::to_string(file.results.measure_count) + " measures, ";
  out += "length " + minutes_text(file.timing.seconds) + "\n";
  if (std::string_view note = remark(file); !note.empty()) out += "  " + std::string(note) + "\n";
  if (const std::vector<TempoChange>& tempos = file.timing.tempos; !tempos.empty()) {
    out += "  Tempo map:";
    for (size_t i = 0; i < tempos.size() && i < TEMPOS_SHOWN; ++i)
      out += std::string(i == 0 ? " " : ", ") + decimal_text(beats_per_minute(tempos[i].microseconds_per_quarter), 2) +
             " at " + minutes_text(tempos[i].seconds);
    // The number is the total and not the rest: of 11 changes the first 8 are named, then "... (11
    // changes)" follows.
    if (tempos.size() > TEMPOS_SHOWN) out += ", ... (" + std::to_string(tempos.size()) + " changes)";
    out += "\n";
  }
  out += is_type0(file) ? "  Chan  Prog   Notes  Events\n"
                        : "  Track  Chan  Prog   Notes  Events  Fit            Description\n";
  for_each_row(file, [&](const Row& row) {
    std::string line = "  ";
    if (row.track > 0) line += right(row.track, 5) + "  ";
    // Channels are stored from 0 and shown from 1, while programs are shown as stored. The dashes
    // take the same width as a number, which keeps the columns in line.
    line += row.has_channel() ? right(row.slot.channel + 1, 4) + "  " : "  --  ";
    line += row.slot.program == NO_PROGRAM ? "  --" : right(row.slot.program, 4);
    line += "  " + right(row.slot.notes, 6) + "  " + right(row.slot.events, 6);
    if (row.track > 0) {
      std::string fit;
      if (roland_fit(row)) fit += "Roland ";
      if (yamaha_fit(row)) fit += "Yamaha";
      line += "  " + padded(fit, 13) + " ";
      // The text is decoded straight onto the line. The loop below then removes trailing spaces,
      // including the padding of a row without fit and description.
      decoder.append_utf8(row.slot.description.view(), line);
      while (!line.empty() && line.back() == ' ') line.pop_back();
    }
    out += line + "\n";
  });
  out += "  Controllers:";
  for (int k = 1; k <= CATEGORY_COUNT; ++k)
    if (file.results.category_used[k]) out += " " + std::string(trimmed(category_summary_name(k)));
  out += "\n";
  return out;
}

// Each line has the same keys, with null where a value does not apply. Only "remark" is left out
// when there is none.
std::string info_json(const ScannedFile& file, CharsetDecoder& decoder) {
  const SmfHeader& h = file.header;
  JsonLine j;
  // The division goes out as the header's plain number; frames_per_second and ticks_per_frame give
  // its SMPTE reading, or null for a file timed in quarter notes.
  j.field("path", file.path).field("format", h.format).field("tracks", h.track_count).field("division", h.division);
  const SmpteTiming smpte = smpte_timing(h.division);
  j.key("frames_per_second");
  if (smpte.smpte) {
    j.decimal(smpte_frame_rate(smpte), 2);
  } else {
    j.null();
  }
  j.key("ticks_per_frame").number_or_null(smpte.smpte, smpte.ticks_per_frame);
  j.field("tempo", tempo_of(file)).key("measures").number_or_null(has_measures(file), file.results.measure_count);
  j.key("seconds").decimal(file.timing.seconds, 6);
  j.key("tempos").begin_array();
  for (const TempoChange& change : file.timing.tempos) {
    j.begin_object().field("tick", change.tick).key("seconds").decimal(change.seconds, 6);
    j.key("bpm").decimal(beats_per_minute(change.microseconds_per_quarter), 6).end_object();
  }
  j.end_array();
  if (std::string_view note = remark(file); !note.empty()) j.field("remark", note);
  j.key("categories").begin_array();
  for (int k = 1; k <= CATEGORY_COUNT; ++k)
    if (file.results.category_used[k]) j.number(k);
  j.end_array();
  // One shape for both types: a channel row has no track, description or fit.
  j.key("rows").begin_array();
  // Lives outside the visitor so that its storage serves all rows, hence the clear() before each
  // use.
  std::string description;
  for_each_row(file, [&](const Row& row) {
    j.begin_object().key("track").number_or_null(row.track > 0, row.track);
    j.key("channel").number_or_null(row.has_channel(), row.slot.channel + 1);
    j.key("program").number_or_null(row.slot.program != NO_PROGRAM, row.slot.program);
    j.field("notes", row.slot.notes).field("events", row.slot.events);
    if (row.track > 0) {
      description.clear();
      decoder.append_utf8(row.slot.description.view(), description);
      while (!description.empty() && description.back() == ' ') description.pop_back();
      j.field("description", description).flag("roland_fit", roland_fit(row)).flag("yamaha_fit", yamaha_fit(row));
    } else {
      j.key("description").null().key("roland_fit").null().key("yamaha_fit").null();
    }
    j.end_object();
  });
  j.end_array();
  return j.finish();
}

std::string minutes_text(double seconds) {
  // Rounds to whole hundredths before splitting, so that a carry runs through: 59.996 gives 6000
  // hundredths and "1:00.00", not "0:60.00". Adding 0.5 and cutting rounds correctly for lengths
  // of 0 or more. Minutes are not split into hours: 3725 seconds give "62:05.00".
  const auto hundredths = static_cast<int64_t>(seconds * 100 + 0.5);
  char buffer[48];
  std::snprintf(buffer, sizeof buffer, "%lld:%02lld.%02lld", static_cast<long long>(hundredths / 6000),
                static_cast<long long>(hundredths / 100 % 60), static_cast<long long>(hundredths % 100));
  return buffer;
}

std::string info_failure_json(const std::string& path, const std::string& error) {
  return JsonLine().field("path", path).field("error", error).finish();
}
