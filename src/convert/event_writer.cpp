#include "convert/event_writer.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "convert/merge_order.h"
#include "convert/output_stream.h"
#include "describe/channel_text.h"
#include "describe/meta_text.h"
#include "describe/meter.h"
#include "describe/smf_records.h"
#include "setup/filters.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

uint8_t slot_index(uint8_t value) { return value < SUMMARY_SLOTS ? value : 0; }

bool channel_selected(uint8_t selection, uint8_t status) {
  return selection == CHANNEL_FILTER_ALL || selection == (status & 0x0F);
}

// Bytes of one event that go out together (OUTPUT_PIECE_SIZE at most), the
// first in the lowest bits. They are gathered in a register and stored at
// once: bytes stored one by one and then read back as one piece would make
// the read wait.
struct OutputPiece {
  uint64_t bits = 0;
  int count = 0;
  void put(uint8_t b) {
    bits |= uint64_t{b} << (8 * count);
    ++count;
  }
  // All OUTPUT_PIECE_SIZE bytes, those past count included.
  void store(uint8_t* at) const {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(at, &bits, OUTPUT_PIECE_SIZE);
    } else {
      for (int k = 0; k < OUTPUT_PIECE_SIZE; ++k) at[k] = static_cast<uint8_t>(bits >> (8 * k));
    }
  }
};

[[gnu::always_inline]] inline void write_piece(WriterState& w, OutputStream& out, const OutputPiece& piece) {
  uint8_t bytes[OUTPUT_PIECE_SIZE];
  piece.store(bytes);
  output_write_bytes(out, *w.files, bytes, piece.count);
}

// Puts the variable-length quantity into the piece (4 bytes at most).
[[gnu::always_inline]] inline void put_quantity(uint32_t value, OutputPiece& piece) {
  // Four bytes are the format's limit; only a damaged file's gap is larger, and it is cut.
  constexpr uint32_t LARGEST_QUANTITY = 0x0FFFFFFF;
  if (value < 0x80) {
    piece.put(static_cast<uint8_t>(value));
    return;
  }
  // Two bytes are the common case between a track's events: no loop for them.
  if (value < 0x4000) {
    piece.put(static_cast<uint8_t>(value >> 7 | 0x80));
    piece.put(static_cast<uint8_t>(value & 0x7F));
    return;
  }
  if (value > LARGEST_QUANTITY) value = LARGEST_QUANTITY;
  int count = 1;
  for (uint32_t high = value >> 7; high != 0; high >>= 7) ++count;
  for (int k = count - 1; k >= 0; --k)
    piece.put(static_cast<uint8_t>(((value >> (7 * k)) & 0x7F) | (k > 0 ? 0x80 : 0)));
}

// The delta time written makes current_time the last written.
[[gnu::always_inline]] inline void put_vlq(WriterState& w, int32_t value, OutputPiece& piece) {
  w.last_written_time = w.current_time;
  put_quantity(static_cast<uint32_t>(value), piece);
}

// Whether the output's running status already is status (1) or not (0); it
// becomes status.
[[gnu::always_inline]] inline int keep_running_status(uint8_t& running_status, uint8_t status) {
  const int same = status == running_status ? 1 : 0;
  running_status = status;
  return same;
}

// Puts a channel message, on its own channel, into the piece (3 bytes at
// most), its status only when it differs from the output's running status,
// which it becomes.
[[gnu::always_inline]] inline void put_message(uint8_t& running_status, uint8_t status, uint8_t data1, uint8_t data2,
                                               int data_bytes, OutputPiece& piece) {
  // A data byte with its top bit set (a damaged file) would read as a status byte.
  uint64_t message = uint64_t{status} | uint64_t{data1 & 0x7Fu} << 8 | uint64_t{data2 & 0x7Fu} << 16;
  const int same = keep_running_status(running_status, status);
  message >>= 8 * same;
  piece.bits |= message << (8 * piece.count);
  piece.count += 1 + data_bytes - same;
}

[[gnu::always_inline]] inline void put_channel_message(WriterState& w, uint8_t status, uint8_t data1, uint8_t data2,
                                                       int data_bytes, OutputPiece& piece) {
  put_message(w.output_status, status, data1, data2, data_bytes, piece);
}

// The category of a channel message, 0 for a note, which no filter takes.
[[gnu::always_inline]] inline uint8_t channel_category(uint8_t status, uint8_t data1) {
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
      return 0;
    case 0xA0:
      return CATEGORY_KEY_PRESSURE;
    case 0xB0:
      return controller_category(data1);
    case 0xC0:
      return CATEGORY_PROGRAM_CHANGE;
    case 0xD0:
      return CATEGORY_CHANNEL_PRESSURE;
    default:
      return CATEGORY_PITCH_BEND;
  }
}

inline bool is_note(uint8_t status) { return status < 0xA0; }
inline bool is_controller(uint8_t status) { return (status & 0xF0) == 0xB0; }

// Notes are always written, the other messages as the filter of their category says.
inline bool channel_written(const FilterSet& filters, uint8_t status, uint8_t category) {
  return is_note(status) || category_allowed(filters, category);
}

// Every event of a source is read by exactly one pass with such a selection
// (the meta track's or a merge's), so what no output takes is counted there, once.
bool reads_for_the_report(uint8_t selection) { return selection >= CHANNEL_FILTER_META; }

void count_damaged_event(WriterState& w, uint8_t selection) {
  if (reads_for_the_report(selection)) ++w.report.damaged_events_cut;
}

// Whether the bytes still to come in the stream hold count more.
bool fits_in_stream(const InputStream& in, int32_t end, int32_t count) {
  int64_t left = static_cast<int64_t>(end) - stream_position(in);
  return count <= left;
}

void copy_bytes(SmfRecords& r, WriterState& w, OutputStream& out, int32_t count) {
  for (int32_t k = 0; k < count; ++k) output_write_byte(out, *w.files, stream_read_byte(r.input));
}

// What became of an event: Done when it was written or changed the writer's
// state (output running status), PassedOver when it changed nothing at all,
// StreamEnd when the stream ended with it.
enum class Outcome : uint8_t { Done, PassedOver, StreamEnd };

Outcome copy_meta_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t selection, int32_t delta,
                        int32_t end) {
  CurrentEvent& e = r.event;
  w.output_status = 0;
  read_meta_header(r.input, e);
  if (e.meta_type == META_END_OF_TRACK) {
    ++w.ends_of_track_read;
    return Outcome::StreamEnd;
  }
  // An event that runs past the stream's end is damaged: nothing of it is written.
  if (!fits_in_stream(r.input, end, e.meta_length)) {
    count_damaged_event(w, selection);
    return Outcome::StreamEnd;
  }
  if (selection < CHANNEL_FILTER_META) {
    stream_skip(r.input, static_cast<uint32_t>(e.meta_length));
    return Outcome::Done;
  }
  write_vlq(w, out, delta);
  output_write_byte(out, *w.files, 0xFF);
  output_write_byte(out, *w.files, e.meta_type);
  write_vlq(w, out, e.meta_length);
  int32_t stored = read_meta_data(r.input, r.event);
  for (int32_t k = 1; k <= stored; ++k) output_write_byte(out, *w.files, e.meta_data[k]);
  // What does not fit the store is copied straight through, so no meta event is cut.
  copy_bytes(r, w, out, e.meta_length - stored);
  ++w.report.events_written;
  r.meter.current_tick = w.current_time;
  r.effects.echo_copied_meta_line(describe_meta_event(r, e.meta_type));
  return Outcome::Done;
}

// System exclusive messages, and the F7 escape in the same form under its own status.
Outcome copy_sysex(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t selection, int32_t delta, int32_t end) {
  const uint8_t status = r.event.status;
  w.output_status = 0;
  int32_t length = read_vlq(r.input);
  if (!fits_in_stream(r.input, end, length)) {
    count_damaged_event(w, selection);
    return Outcome::StreamEnd;
  }
  if (selection < CHANNEL_FILTER_META) {
    stream_skip(r.input, static_cast<uint32_t>(length));
    return Outcome::Done;
  }
  write_vlq(w, out, delta);
  output_write_byte(out, *w.files, status);
  write_vlq(w, out, length);
  copy_bytes(r, w, out, length);
  ++w.report.events_written;
  return Outcome::Done;
}

// A channel message read and selected: the filters, the drum map and the
// output channel decide what is written; what is not is counted.
[[gnu::always_inline]] inline Outcome write_channel_event(SmfRecords& r, WriterState& w, OutputStream& out,
                                                          uint8_t status, uint8_t data1, uint8_t data2, int32_t delta,
                                                          bool drum) {
  ConversionReport& report = w.report;
  if (is_note(status)) {
    // A note number of 128 or more (a damaged file) has no map entry.
    if (drum && data1 < 128) {
      const uint8_t mapped = (*w.drum_map).notes[data1];
      if (mapped != data1) ++report.notes_renumbered;
      data1 = mapped;
    }
  } else {
    const uint8_t category = channel_category(status, data1);
    // A controller's category counts as used wherever one is met, as the scans count it.
    if (is_controller(status)) r.results.category_used[category] = true;
    if (!channel_written(r.filters, status, category)) {
      ++report.filtered_out[category];
      return Outcome::PassedOver;
    }
  }
  ++report.events_written;
  // The delta time and the message go out together.
  OutputPiece piece;  // 4 bytes of delta time, 3 of message
  put_vlq(w, delta, piece);
  put_channel_message(w, status, data1, data2, data_byte_count(status), piece);
  write_piece(w, out, piece);
  return Outcome::Done;
}

Outcome copy_channel_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t selection, int32_t delta,
                           bool drum, int32_t end) {
  ConversionReport& report = w.report;
  CurrentEvent& e = r.event;
  const uint8_t status = e.status;
  const int count = data_byte_count(status);
  read_channel_data(r.input, e, e.first_byte);
  uint8_t data1 = count > 0 ? e.data1 : 0;
  uint8_t data2 = count == 2 ? e.data2 : 0;
  if (stream_position(r.input) > end) {  // cut by the stream's end
    count_damaged_event(w, selection);
    return Outcome::StreamEnd;
  }
  if (status >= 0xF0) {
    if (reads_for_the_report(selection)) ++report.system_messages_dropped;
    return Outcome::PassedOver;
  }
  if (!channel_selected(selection, status)) {
    if (selection == CHANNEL_FILTER_MERGED_META) ++report.channel_messages_of_song_tracks;
    return Outcome::PassedOver;
  }
  return write_channel_event(r, w, out, status, data1, data2, delta, drum);
}

// What a stream's reader hands the fast path.
struct FastCursor {
  int64_t at;  // the next event's first byte after its delta time
  int32_t time;
  uint8_t status;
  uint8_t last_channel_status;
};

// Bytes the fast path needs after an event's start: status, two data bytes and
// the next delta time. An event that starts closer to the stream's end takes
// the checked reader.
constexpr int64_t FAST_PATH_MARGIN = 3 + VLQ_MAX_BYTES;

// The reader's data-byte count for a channel status, from its bits: all but
// program change and channel pressure have two. The fast path asks it for
// every event, where a look in the table costs more.
inline bool has_second_data_byte(uint8_t channel_status) { return (channel_status & 0xE0) != 0xC0; }

// The fast path's reading of the event at at, which lies FAST_PATH_MARGIN
// bytes or more before its stream's end: moves at past it and its next delta
// time. False, with nothing changed, for an event of another kind, and for a
// data byte under a status other than a channel's (after a meta event the
// status rule may continue the channel status before it: the checked reader
// reads that). A channel status is its own last channel status, as the
// status rule makes it, so the fast path keeps no other.
[[gnu::always_inline]] inline bool take_fast_channel_event(const uint8_t*& at, uint8_t& status, uint32_t& delta,
                                                           uint8_t& data1, uint8_t& data2) {
  const uint8_t b = at[0];
  const bool status_byte = b >= 0x80;
  const uint8_t s = status_byte ? b : status;
  if (!is_channel_status(s)) return false;
  const uint8_t* next = at + 1;
  const uint8_t first = status_byte ? *next++ : b;
  const uint8_t second = has_second_data_byte(s) ? *next++ : 0;
  delta = take_vlq(next);
  at = next;
  data1 = first;
  data2 = second;
  status = s;
  return true;
}

// The fast path: a channel message that lies well inside its stream is read
// straight from the file's image, with the reader's data-byte count, and so
// is the next delta time. False, with nothing changed, for any
// other event or one near the end; the caller then reads it with the checked
// reader.
[[gnu::always_inline]] inline bool read_fast_channel_event(const InputStream& in, int32_t end, FastCursor& cursor,
                                                           uint8_t& status, uint8_t& data1, uint8_t& data2) {
  const int64_t start = cursor.at;
  if (start < 0 || start + FAST_PATH_MARGIN > end) return false;
  const uint8_t* const bytes = in.bytes;
  const uint8_t* at = bytes + start;
  uint8_t s = cursor.status;
  uint32_t delta = 0;
  uint8_t d1 = 0, d2 = 0;
  if (!take_fast_channel_event(at, s, delta, d1, d2)) return false;
  cursor.at = at - bytes;
  cursor.time = wrapping_add(cursor.time, static_cast<int32_t>(delta));
  cursor.status = s;
  cursor.last_channel_status = s;
  status = s;
  data1 = d1;
  data2 = d2;
  return true;
}

// A data byte before any status: skipped with the byte after it, as the scans skip it.
Outcome pass_over_orphan(SmfRecords& r, WriterState& w, uint8_t selection, int32_t end) {
  read_orphan_pair(r.input, r.event, r.event.first_byte);
  if (stream_position(r.input) > end) {
    count_damaged_event(w, selection);
    return Outcome::StreamEnd;
  }
  if (reads_for_the_report(selection)) ++w.report.stray_data_bytes;
  return Outcome::PassedOver;
}

Outcome copy_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t selection, int32_t delta, bool drum,
                   int32_t end) {
  switch (read_event_start(r.input, r.event)) {
    case EventKind::Orphan:
      return pass_over_orphan(r, w, selection, end);
    case EventKind::Meta:
      return copy_meta_event(r, w, out, selection, delta, end);
    case EventKind::Sysex:
      return copy_sysex(r, w, out, selection, delta, end);
    case EventKind::Channel:
      break;
  }
  return copy_channel_event(r, w, out, selection, delta, drum, end);
}

bool stream_finished_at(const InputStream& in, int32_t end) {
  return stream_position(in) >= end || stream_past_end(in);
}

// A pass that copies one channel walks over the other channels' events in the
// file's image and then moves the stream on by the bytes walked, as reading
// them would: most events of a Type 0 file belong to other channels, and each
// pass meets all of them. It stops at the first event it cannot pass over so
// (another kind, the pass's own channel, the stream's or the file's end), which
// the caller then reads as usual.
void pass_over_other_channels(SmfRecords& r, WriterState& w, uint8_t selection, int32_t end, SourceCursor& cursor) {
  const InputStream& in = r.input;
  CurrentEvent& e = r.event;
  const int64_t start = stream_position(r.input);
  if (start < 0) return;
  const uint8_t* data = in.bytes;
  const int64_t file_end = in.file_size;
  uint8_t status = e.status;
  uint8_t last_channel = e.last_channel_status;
  uint8_t first = e.first_byte;
  int32_t time = cursor.next_event_time;
  int64_t system_messages = 0;
  int64_t at = start;
  while (at < file_end) {
    const uint8_t b = data[at];
    uint8_t s = status;
    uint8_t last = last_channel;
    apply_status_rule(b, s, last);
    if (event_kind(s) != EventKind::Channel) break;
    if (s < 0xF0 && (s & 0x0F) == selection) break;
    const int64_t body_end = at + 1 + data_bytes_after(b, s);
    // The stream must go on after the event, and its next delta time lie in the file.
    if (body_end >= end || body_end + 5 > file_end) break;
    const uint8_t* delta_at = data + body_end;
    const uint32_t delta = take_vlq(delta_at);
    const int64_t next = delta_at - data;
    time = wrapping_add(time, static_cast<int32_t>(delta));
    if (s >= 0xF0) ++system_messages;
    status = s;
    last_channel = last;
    first = b;
    at = next;
  }
  if (at == start) return;
  if (reads_for_the_report(selection)) w.report.system_messages_dropped += system_messages;
  stream_skip(r.input, static_cast<uint32_t>(at - start));
  e.status = status;
  e.last_channel_status = last_channel;
  e.first_byte = first;
  cursor.next_event_time = time;
  w.current_time = time;
}

// What the fast paths decide for each channel message by its kind (status
// 0x80 to 0xE0) and first data byte, looked up for every event: the first
// data byte written (the drum map's note for the drum stream's notes, whether
// the map changed it), the number of data bytes, the category, whether it is
// written, and whether it is a controller, whose category counts as used.
// The drum stream has a table of its own.
constexpr int RULE_KINDS = 7;
constexpr int RULE_TABLE_SIZE = RULE_KINDS << 8;
constexpr uint16_t RULE_WRITTEN = 0x8000;
constexpr uint16_t RULE_CONTROLLER = 0x4000;
constexpr uint16_t RULE_RENUMBERED = 0x2000;
constexpr uint16_t RULE_TWO_DATA_BYTES = 0x0080;
constexpr uint16_t RULE_DATA1_MASK = 0x007F;
constexpr int RULE_CATEGORY_SHIFT = 8;
constexpr uint16_t RULE_CATEGORY_MASK = 0x1F;

int rule_index(uint8_t status, uint8_t data1) { return (status & 0x70) << 4 | data1; }

uint16_t channel_rule(const WriterState& w, const FilterSet& filters, int index, bool drum) {
  const auto status = static_cast<uint8_t>(0x80 | (index >> 8) << 4);
  const auto data1 = static_cast<uint8_t>(index);
  const uint8_t category = channel_category(status, data1);
  uint8_t written_data1 = data1;
  if (drum && is_note(status) && data1 < 128) written_data1 = (*w.drum_map).notes[data1];
  return static_cast<uint16_t>((written_data1 & RULE_DATA1_MASK) | category << RULE_CATEGORY_SHIFT |
                               (data_byte_count(status) == 2 ? RULE_TWO_DATA_BYTES : 0) |
                               (channel_written(filters, status, category) ? RULE_WRITTEN : 0) |
                               (is_controller(status) ? RULE_CONTROLLER : 0) |
                               (written_data1 != data1 ? RULE_RENUMBERED : 0));
}

// The rule tables of a conversion, and the events the fast path met of each
// rule: what they add to the report is summed once, at the end, as
// write_channel_event would have counted them one by one.
struct ChannelRules {
  ChannelRules(const WriterState& w, const FilterSet& filters) {
    for (int k = 0; k < 2 * RULE_TABLE_SIZE; ++k)
      rules[k] = channel_rule(w, filters, k % RULE_TABLE_SIZE, k >= RULE_TABLE_SIZE);
  }
  // Where a stream's table starts.
  static int table_of(bool drum) { return drum ? RULE_TABLE_SIZE : 0; }

  void add_counts(ConversionReport& report, FileResults& results) const {
    for (int k = 0; k < 2 * RULE_TABLE_SIZE; ++k) {
      const int64_t n = counts[k];
      if (n == 0) continue;
      const uint16_t rule = rules[k];
      const int category = rule >> RULE_CATEGORY_SHIFT & RULE_CATEGORY_MASK;
      if ((rule & RULE_WRITTEN) != 0) {
        report.events_written += n;
      } else {
        report.filtered_out[category] += n;
      }
      if ((rule & RULE_CONTROLLER) != 0) results.category_used[category] = true;
      if ((rule & RULE_RENUMBERED) != 0) report.notes_renumbered += n;
    }
  }

  uint16_t rules[2 * RULE_TABLE_SIZE];
  // Events of every rule; a conversion's events are fewer than its file's bytes.
  uint32_t counts[2 * RULE_TABLE_SIZE] = {};
};

// Stores a channel message that its rule writes, with its delta time, at at,
// which has room for a piece; returns the end of what it stored. Its status
// goes out only when it differs from the output's running status, which it
// becomes.
[[gnu::always_inline]] inline uint8_t* put_channel_event(uint8_t* at, uint32_t delta, uint8_t& running_status,
                                                         uint8_t status, uint16_t rule, uint8_t data2) {
  // The delta time is stored as a whole piece, the status and the data
  // bytes over what follows it: within the piece's room, and with fewer
  // steps than gathering them first.
  OutputPiece piece;
  put_quantity(delta, piece);
  piece.store(at);
  at += piece.count;
  at[0] = status;
  at += 1 - keep_running_status(running_status, status);
  // The rule's data byte has its top bit cleared: a damaged file's would read as a status byte.
  at[0] = static_cast<uint8_t>(rule & RULE_DATA1_MASK);
  at[1] = data2 & 0x7F;
  return at + 1 + ((rule & RULE_TWO_DATA_BYTES) != 0 ? 1 : 0);
}

// A track of the split: each keeps its own time and running status and
// writes through a cursor of its output, so that an event of one channel
// after another's changes nothing else.
struct SplitTrack {
  OutputCursor cursor;
  int32_t last_written_time = 0;
  int32_t length_field_position = 0;
  uint8_t output_status = 0;
  OutputStream* out = nullptr;
  int rules = 0;  // where its table starts in the ChannelRules
};

class SplitWriter {
 public:
  SplitWriter(SmfRecords& r, WriterState& w, SplitTracks& split) : r_(r), w_(w), split_(split), rules_(w, r.filters) {
    for (int t = 0; t < split.count; ++t) tracks_[t].out = split.outputs[t];
    for (int c = 0; c < 16; ++c) {
      const int8_t t = split.track_of_channel[c];
      track_of_channel_[c] = t == NO_SPLIT_TRACK ? nullptr : &tracks_[t];
      if (t != NO_SPLIT_TRACK && c == w.drum_stream) tracks_[t].rules = ChannelRules::table_of(true);
    }
  }

  // The track of a channel's messages, none when no track takes them.
  SplitTrack* track_of_channel(uint8_t channel) const { return track_of_channel_[channel]; }

  void begin_tracks() {
    for (int t = 0; t < split_.count; ++t) {
      OutputStream& out = *split_.outputs[t];
      SplitTrack& track = tracks_[t];
      reset_track_output(r_, w_);
      begin_track(w_, out);
      track.length_field_position = w_.length_field_position;
      track.cursor = output_cursor(out, *w_.files);
    }
  }

  // A channel message of the track, read by the fast path, at time. What it
  // adds to the report is counted by its rule and summed at the end.
  [[gnu::always_inline]] void write_event(SplitTrack& track, int32_t time, uint8_t status, uint8_t data1,
                                          uint8_t data2) {
    const int rule_at = track.rules + rule_index(status, data1);
    const uint16_t rule = rules_.rules[rule_at];
    ++rules_.counts[rule_at];
    if ((rule & RULE_WRITTEN) == 0) return;
    if (track.cursor.at > track.cursor.room_end) output_make_room(*track.out, *w_.files, track.cursor);
    track.cursor.at =
        put_channel_event(track.cursor.at, static_cast<uint32_t>(wrapping_sub(time, track.last_written_time)),
                          track.output_status, status, rule, data2);
    track.last_written_time = time;
  }

  // The writer's state becomes track t's for the checked reader's writes,
  // and goes back to the track at leave.
  OutputStream& enter(int t) {
    SplitTrack& track = tracks_[t];
    OutputStream& out = *split_.outputs[t];
    output_take_cursor(out, *w_.files, track.cursor);
    w_.last_written_time = track.last_written_time;
    w_.output_status = track.output_status;
    w_.length_field_position = track.length_field_position;
    return out;
  }
  void leave(int t) {
    SplitTrack& track = tracks_[t];
    track.cursor = output_cursor(*split_.outputs[t], *w_.files);
    track.last_written_time = w_.last_written_time;
    track.output_status = w_.output_status;
  }

  // A meta or system exclusive event read breaks running status in every track, as each pass read it.
  void break_running_status() {
    for (int t = 0; t < split_.count; ++t) tracks_[t].output_status = 0;
    w_.output_status = 0;
  }

  void end_tracks() {
    for (int t = 0; t < split_.count; ++t) end_track(w_, enter(t));
    rules_.add_counts(w_.report, r_.results);
  }

 private:
  SmfRecords& r_;
  WriterState& w_;
  SplitTracks& split_;
  SplitTrack tracks_[SPLIT_TRACK_LIMIT];
  SplitTrack* track_of_channel_[16] = {};
  ChannelRules rules_;
};

}  // namespace

void split_stream(SmfRecords& r, WriterState& w, SplitTracks& split, uint8_t stream) {
  SplitWriter writer(r, w, split);
  OutputStream& meta = *split.outputs[0];
  writer.begin_tracks();

  SourceCursor& cursor = w.cursors[slot_index(stream)];
  InputStream& in = r.input;
  CurrentEvent& e = r.event;
  const int32_t end = cursor.end;
  FastCursor fast{cursor.position, cursor.next_event_time, cursor.running_status, cursor.channel_status};
  bool finished = cursor.finished || fast.at < 0 || fast.at >= end;
  int32_t end_tick = 0;  // of the last event that starts inside the stream, End of Track included
  while (!finished) {
    int32_t time = fast.time;
    bool read_fast = false;
    if (fast.at >= 0 && fast.at + FAST_PATH_MARGIN <= end) {
      // The stream's state stays in registers while the fast path reads.
      const uint8_t* const bytes = in.bytes;
      const uint8_t* const fast_end = bytes + (end - FAST_PATH_MARGIN);
      const uint8_t* at = bytes + fast.at;
      uint8_t status = fast.status;
      uint8_t data1 = 0, data2 = 0;
      uint32_t delta = 0;
      while (at <= fast_end && take_fast_channel_event(at, status, delta, data1, data2)) {
        SplitTrack* track = writer.track_of_channel(status & 0x0F);
        if (track != nullptr) writer.write_event(*track, time, status, data1, data2);
        end_tick = time;
        time = wrapping_add(time, static_cast<int32_t>(delta));
        read_fast = true;
      }
      fast.at = at - bytes;
      fast.status = status;
      if (read_fast) fast.last_channel_status = status;  // a channel status is its own last
      fast.time = time;
    }
    // The stream ends with an event the fast path read; after one the checked
    // reader read, its next delta time may take it to its end, where a
    // damaged event is met.
    if (read_fast && fast.at >= end) break;

    end_tick = time;
    w.current_time = time;
    stream_seek(in, static_cast<int32_t>(fast.at));
    e.status = fast.status;
    e.last_channel_status = fast.last_channel_status;
    Outcome outcome = Outcome::PassedOver;
    const EventKind kind = read_event_start(in, e);
    if (kind == EventKind::Meta || kind == EventKind::Sysex) {
      writer.break_running_status();
      writer.enter(0);
      const int32_t delta = wrapping_sub(w.current_time, w.last_written_time);
      outcome = kind == EventKind::Meta ? copy_meta_event(r, w, meta, CHANNEL_FILTER_META, delta, end)
                                        : copy_sysex(r, w, meta, CHANNEL_FILTER_META, delta, end);
      writer.leave(0);
    } else if (kind == EventKind::Orphan) {
      outcome = pass_over_orphan(r, w, CHANNEL_FILTER_META, end);
    } else {
      const uint8_t channel = e.status & 0x0F;
      const int8_t t = e.status < 0xF0 ? split.track_of_channel[channel] : NO_SPLIT_TRACK;
      if (t == NO_SPLIT_TRACK) {
        // No track takes it: read and passed over, a system message counted.
        outcome = copy_channel_event(r, w, meta, CHANNEL_FILTER_META, 0, false, end);
      } else {
        OutputStream& out = writer.enter(t);
        w.current_stream = channel;
        const int32_t delta = wrapping_sub(w.current_time, w.last_written_time);
        outcome = copy_channel_event(r, w, out, channel, delta, channel == w.drum_stream, end);
        writer.leave(t);
        if (outcome == Outcome::StreamEnd) ++w.report.damaged_events_cut;
      }
    }
    finished = outcome == Outcome::StreamEnd || stream_finished_at(in, end);
    if (!finished) fast.time = wrapping_add(fast.time, read_vlq(in));
    fast.at = stream_position(in);
    fast.status = e.status;
    fast.last_channel_status = e.last_channel_status;
  }
  w.current_time = end_tick;
  cursor.finished = true;
  cursor.next_event_time = fast.time;
  cursor.running_status = fast.status;
  cursor.channel_status = fast.last_channel_status;
  cursor.position = static_cast<int32_t>(fast.at);

  // Every track ends where the source track does.
  w.end_time = end_tick;
  writer.end_tracks();
  // The meter table ends as the last track's reset leaves it: a channel track copies no time signature.
  if (split.count > 1) reset_meter_table(r.meter.table);
}

void write_vlq(WriterState& w, OutputStream& out, int32_t value) {
  OutputPiece piece;
  put_vlq(w, value, piece);
  write_piece(w, out, piece);
}

void write_be32(WriterState& w, OutputStream& out, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) output_write_byte(out, *w.files, static_cast<uint8_t>(v >> shift));
}

void write_header_chunk(WriterState& w, OutputStream& out, uint8_t format, int16_t track_count, uint16_t division) {
  for (char letter : std::string_view("MThd")) output_write_byte(out, *w.files, static_cast<uint8_t>(letter));
  write_be32(w, out, 6);
  output_write_byte(out, *w.files, 0);
  output_write_byte(out, *w.files, format);
  uint16_t tracks = static_cast<uint16_t>(track_count);
  output_write_byte(out, *w.files, static_cast<uint8_t>(tracks >> 8));
  output_write_byte(out, *w.files, static_cast<uint8_t>(tracks));
  output_write_byte(out, *w.files, static_cast<uint8_t>(division >> 8));
  output_write_byte(out, *w.files, static_cast<uint8_t>(division));
}

void reset_conversion_report(WriterState& writer) {
  writer.report = ConversionReport{};
  writer.ends_of_track_read = 0;
}

void reset_track_output(SmfRecords& r, WriterState& w) {
  w.current_time = 0;
  w.last_written_time = 0;
  w.output_status = 0;
  reset_meter_table(r.meter.table);
}

void begin_track(WriterState& w, OutputStream& out) {
  for (char letter : std::string_view("MTrk")) output_write_byte(out, *w.files, static_cast<uint8_t>(letter));
  w.length_field_position = output_position(out);
  write_be32(w, out, 0);
}

void end_track(WriterState& w, OutputStream& out) {
  // The End of Track lands where the source ends; never before the track's last event.
  const int32_t delta = w.end_time > w.last_written_time ? wrapping_sub(w.end_time, w.last_written_time) : 0;
  ++w.report.events_written;
  ++w.report.tracks_written;
  write_vlq(w, out, delta);
  output_write_byte(out, *w.files, 0xFF);
  output_write_byte(out, *w.files, META_END_OF_TRACK);
  output_write_byte(out, *w.files, 0x00);
  int32_t end = output_position(out);
  output_seek(out, *w.files, w.length_field_position);
  write_be32(w, out, wrapping_sub(wrapping_sub(end, w.length_field_position), 4));
  output_seek(out, *w.files, end);
}

namespace {

// How far ahead of a merged stream's position its bytes are asked for.
constexpr int64_t STREAM_READ_AHEAD = 512;

// A stream's cursor as the fast path moves it.
FastCursor fast_cursor(const SourceCursor& cursor) {
  return {cursor.position, cursor.next_event_time, cursor.running_status, cursor.channel_status};
}

// A stream of a merge as the fast path reads it, its positions as addresses
// in the file's image; its time is the order's. A stream that the checked
// reader alone reads (a selection of meta events, or too short a stream for
// the fast path, or one the checked reader took to a position it cannot
// have) stands past its fast end, so that one comparison tells both.
struct MergedStream {
  uintptr_t at;        // the next event's first byte after its delta time
  uintptr_t fast_end;  // the last first byte of an event the fast path reads
  uintptr_t end;
  int32_t rules;  // where its table starts in the ChannelRules
  uint8_t status;
  // The last channel status as the checked reader left it. A channel
  // status is its own last (the status rule makes it so), and the fast
  // path reads only under one.
  uint8_t channel_status;
  bool checked;
  uint8_t last_channel_status() const { return is_channel_status(status) ? status : channel_status; }
  void take_checked() {
    at = UINTPTR_MAX;
    fast_end = 0;
    checked = true;
  }
};

void store_fast_cursor(SourceCursor& cursor, const FastCursor& fast, int32_t end) {
  cursor.position = static_cast<int32_t>(fast.at);
  cursor.next_event_time = fast.time;
  cursor.running_status = fast.status;
  cursor.channel_status = fast.last_channel_status;
  cursor.finished = fast.at >= end;
}

// copy_next_event with the checked reader.
void copy_checked_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t s, uint8_t channel_selection) {
  SourceCursor& cursor = w.cursors[s];
  CurrentEvent& e = r.event;
  const int32_t end = cursor.end;
  const bool drum = s == w.drum_stream;
  // A stream copied alone (every selection but the merge's) goes on past the
  // events it passes over: nothing between two calls depends on them.
  const bool alone = channel_selection != CHANNEL_FILTER_ALL && channel_selection != CHANNEL_FILTER_MERGED_META;

  stream_seek(r.input, cursor.position);
  e.status = cursor.running_status;
  e.last_channel_status = cursor.channel_status;

  bool finished = stream_finished_at(r.input, end);
  while (!finished) {
    if (alone) pass_over_other_channels(r, w, channel_selection, end, cursor);
    const int32_t delta = wrapping_sub(w.current_time, w.last_written_time);
    const Outcome outcome = copy_event(r, w, out, channel_selection, delta, drum, end);
    finished = outcome == Outcome::StreamEnd || stream_finished_at(r.input, end);
    if (finished) break;
    cursor.next_event_time = wrapping_add(cursor.next_event_time, read_vlq(r.input));
    if (!alone || outcome != Outcome::PassedOver) break;
    w.current_time = cursor.next_event_time;
  }
  cursor.finished = finished;
  cursor.running_status = e.status;
  cursor.channel_status = e.last_channel_status;
  cursor.position = stream_position(r.input);
}

}  // namespace

void copy_next_event(SmfRecords& r, WriterState& w, OutputStream& out, uint8_t stream, uint8_t channel_selection) {
  const uint8_t s = slot_index(stream);
  SourceCursor& cursor = w.cursors[s];
  if (channel_selection == CHANNEL_FILTER_ALL) {
    const int32_t end = cursor.end;
    FastCursor fast = fast_cursor(cursor);
    uint8_t status = 0, data1 = 0, data2 = 0;
    if (read_fast_channel_event(r.input, end, fast, status, data1, data2)) {
      write_channel_event(r, w, out, status, data1, data2, wrapping_sub(w.current_time, w.last_written_time),
                          s == w.drum_stream);
      store_fast_cursor(cursor, fast, end);
      return;
    }
  }
  copy_checked_event(r, w, out, s, channel_selection);
}

namespace {

// A turn of a merge that the fast path cannot read to its end: the checked
// reader copies what is left of it, the writer taking the output from the
// merge's cursor for it and handing back a new one, and the stream's cursor
// tells where the stream stands after it. The writer's time and running
// status come and go through the writer.
[[gnu::noinline]] OutputCursor merge_checked_turn(SmfRecords& r, WriterState& w, OutputStream& out,
                                                  MergedStream& stream, uint8_t s, uint8_t selection, int32_t time,
                                                  uintptr_t image, OutputCursor cursor) {
  SourceCursor& source = w.cursors[s];
  if (!stream.checked) {
    const auto end = static_cast<int32_t>(stream.end - image);
    store_fast_cursor(
        source, {static_cast<int64_t>(stream.at - image), time, stream.status, stream.last_channel_status()}, end);
    // A stream the fast path took to its end has nothing left to read.
    if (source.finished) return cursor;
  }
  output_take_cursor(out, *w.files, cursor);
  w.current_time = time;
  do copy_checked_event(r, w, out, s, selection);
  while (!source.finished && source.next_event_time == time);
  if (!stream.checked && !source.finished) {
    if (source.position < 0) {
      stream.take_checked();
    } else {
      stream.at = image + static_cast<uintptr_t>(source.position);
      stream.status = source.running_status;
      stream.channel_status = source.channel_status;
    }
  }
  return output_cursor(out, *w.files);
}

// The cursor goes and comes back by value, so that the merge's stays in registers.
[[gnu::noinline]] OutputCursor cursor_with_room(OutputStream& out, FileServices& files, OutputCursor cursor) {
  output_make_room(out, files, cursor);
  return cursor;
}

}  // namespace

void merge_streams(SmfRecords& r, WriterState& w, OutputStream& out, const uint8_t* selection, int32_t streams) {
  MergeOrder order(w.cursors, streams);
  ChannelRules rules(w, r.filters);
  const auto image = reinterpret_cast<uintptr_t>(r.input.bytes);
  // The cursors of the streams that the fast path reads, kept apart from the
  // writer's while the merge runs: only the checked reader needs those.
  MergedStream merged[SUMMARY_SLOTS];
  const uint32_t stream_count = order.streams();
  for (uint32_t s = 1; s <= stream_count; ++s) {
    const SourceCursor& cursor = w.cursors[s];
    MergedStream& stream = merged[s];
    const int64_t fast_end = int64_t{cursor.end} - FAST_PATH_MARGIN;
    stream.rules = ChannelRules::table_of(s == static_cast<uint32_t>(w.drum_stream));
    stream.status = cursor.running_status;
    stream.channel_status = cursor.channel_status;
    if (selection[s] != CHANNEL_FILTER_ALL || fast_end < 0 || cursor.position < 0) {
      stream.take_checked();
    } else {
      stream.at = image + static_cast<uintptr_t>(cursor.position);
      stream.fast_end = image + static_cast<uintptr_t>(fast_end);
      stream.end = image + static_cast<uintptr_t>(cursor.end);
      stream.checked = false;
    }
  }

  // The output's cursor and the writer's state of the track, in locals while
  // the fast path writes; the writer's own only around the checked reader.
  FileServices& files = *w.files;
  const OutputCursor start = output_cursor(out, files);
  uint8_t* out_at = start.at;
  uint8_t* room_end = start.room_end;
  int32_t last_written_time = w.last_written_time;
  uint8_t output_status = w.output_status;

  order.run([&](uint32_t s, int32_t time) __attribute__((always_inline)) {
    MergedStream& stream = merged[s];
    const uintptr_t at = stream.at;
    // The streams of a merge are read in small turns at many places of the
    // image: the bytes of this one's coming turns are asked for ahead. A hint
    // never faults, so the address needs no check against the stream's end.
    __builtin_prefetch(reinterpret_cast<const void*>(at + STREAM_READ_AHEAD));
    if (at <= stream.fast_end) [[likely]] {
      const uint8_t* next = reinterpret_cast<const uint8_t*>(at);
      const auto fast_end = reinterpret_cast<const uint8_t*>(stream.fast_end);
      uint8_t status = stream.status;
      for (;;) {
        uint32_t delta = 0;
        uint8_t data1 = 0, data2 = 0;
        if (!take_fast_channel_event(next, status, delta, data1, data2)) break;
        const int rule_at = stream.rules + rule_index(status, data1);
        const uint16_t rule = rules.rules[rule_at];
        ++rules.counts[rule_at];
        if ((rule & RULE_WRITTEN) != 0) {
          if (out_at > room_end) [[unlikely]] {
            const OutputCursor c = cursor_with_room(out, files, {out_at, room_end});
            out_at = c.at;
            room_end = c.room_end;
          }
          out_at = put_channel_event(out_at, static_cast<uint32_t>(wrapping_sub(time, last_written_time)),
                                     output_status, status, rule, data2);
          last_written_time = time;
        }
        const int32_t next_time = wrapping_add(time, static_cast<int32_t>(delta));
        stream.at = reinterpret_cast<uintptr_t>(next);
        stream.status = status;
        if (next > fast_end) [[unlikely]] {
          // The stream's data ends right after the event's delta time.
          if (stream.at >= stream.end) {
            store_fast_cursor(w.cursors[s], {static_cast<int64_t>(stream.at - image), next_time, status, status},
                              static_cast<int32_t>(stream.end - image));
            return StreamMove{next_time, true};
          }
          if (next_time != time) return StreamMove{next_time, false};
          break;
        }
        // The tracks' events interleave in time: most turns copy one.
        if (next_time != time) [[likely]]
          return StreamMove{next_time, false};
      }
    }
    // The writer's state goes to the checked reader and comes back through
    // the writer and the stream's cursor, so that the locals stay in registers.
    w.last_written_time = last_written_time;
    w.output_status = output_status;
    const OutputCursor c =
        merge_checked_turn(r, w, out, stream, static_cast<uint8_t>(s), selection[s], time, image, {out_at, room_end});
    out_at = c.at;
    room_end = c.room_end;
    last_written_time = w.last_written_time;
    output_status = w.output_status;
    return StreamMove{w.cursors[s].next_event_time, w.cursors[s].finished};
  });
  output_take_cursor(out, files, {out_at, room_end});
  w.current_time = order.time();
  w.last_written_time = last_written_time;
  w.output_status = output_status;
  rules.add_counts(w.report, r.results);
}

void write_channel_message(WriterState& w, OutputStream& out, uint8_t status, uint8_t data1) {
  OutputPiece piece;
  put_channel_message(w, status, data1, 0, 1, piece);
  write_piece(w, out, piece);
}

void write_channel_message(WriterState& w, OutputStream& out, uint8_t status, uint8_t data1, uint8_t data2) {
  OutputPiece piece;
  put_channel_message(w, status, data1, data2, 2, piece);
  write_piece(w, out, piece);
}

void set_stream_end(SmfRecords& r, WriterState& w, uint8_t stream, int32_t chunk_start) {
  stream_seek(r.input, chunk_start);
  int64_t end = static_cast<int64_t>(chunk_start) + 8 + read_chunk_header(r.input);
  int64_t file_end = r.input.file_size;
  if (end > file_end) end = file_end;
  if (end < 0) end = 0;
  w.cursors[slot_index(stream)].end = static_cast<int32_t>(end);
}

void prime_stream(SmfRecords& r, WriterState& w, uint8_t stream) {
  SourceCursor& cursor = w.cursors[slot_index(stream)];
  stream_seek(r.input, cursor.position);
  cursor.next_event_time = read_vlq(r.input);
  cursor.position = stream_position(r.input);
  cursor.finished = false;
}
