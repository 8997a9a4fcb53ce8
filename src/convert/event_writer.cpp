#include "convert/event_writer.h"

#include "console/toolkit.h"
#include "convert/output_stream.h"
#include "describe/channel_text.h"
#include "describe/meta_text.h"
#include "describe/meter.h"
#include "setup/filters.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

uint8_t slot_index(uint8_t value) { return value < SUMMARY_SLOTS ? value : 0; }

bool channel_selected(uint8_t selection, uint8_t status) {
  return selection == CHANNEL_FILTER_ALL || selection == (status & 0x0F);
}

// Whether the bytes still to come in the stream hold count more.
bool fits_in_stream(const Program& p, int32_t end, int32_t count) {
  int64_t left = static_cast<int64_t>(end) - stream_position(p.input);
  return count <= left;
}

void copy_bytes(Program& p, int32_t count) {
  for (int32_t k = 0; k < count; ++k) output_write_byte(p.output, p.files, stream_read_byte(p.input));
}

// What became of an event: Done when it was written or changed the writer's
// state (output running status), PassedOver when it changed nothing at all,
// StreamEnd when the stream ended with it.
enum class Outcome : uint8_t { Done, PassedOver, StreamEnd };

Outcome copy_meta_event(Program& p, uint8_t selection, int32_t delta, int32_t end) {
  WriterState& w = p.writer;
  CurrentEvent& e = p.event;
  w.output_status = 0;
  read_meta_header(p.input, e);
  if (e.meta_type == META_END_OF_TRACK) return Outcome::StreamEnd;
  // An event that runs past the stream's end is damaged: nothing of it is written.
  if (!fits_in_stream(p, end, e.meta_length)) return Outcome::StreamEnd;
  if (selection < CHANNEL_FILTER_META) {
    stream_skip(p.input, static_cast<uint32_t>(e.meta_length));
    return Outcome::Done;
  }
  write_vlq(p, delta);
  output_write_byte(p.output, p.files, 0xFF);
  output_write_byte(p.output, p.files, e.meta_type);
  write_vlq(p, e.meta_length);
  int32_t stored = read_meta_data(p.input, p.event);
  for (int32_t k = 1; k <= stored; ++k) output_write_byte(p.output, p.files, e.meta_data[k]);
  // What does not fit the store is copied straight through, so no meta event is cut.
  copy_bytes(p, e.meta_length - stored);
  p.meter.current_tick = w.current_time;
  DescribeContext ctx = describe_context(p);
  ctx.effects.echo_copied_meta_line(describe_meta_event(ctx, e.meta_type));
  return Outcome::Done;
}

// System exclusive messages, and the F7 escape in the same form under its own status.
Outcome copy_sysex(Program& p, uint8_t selection, int32_t delta, int32_t end) {
  WriterState& w = p.writer;
  const uint8_t status = p.event.status;
  w.output_status = 0;
  int32_t length = read_vlq(p.input);
  if (!fits_in_stream(p, end, length)) return Outcome::StreamEnd;
  if (selection < CHANNEL_FILTER_META) {
    stream_skip(p.input, static_cast<uint32_t>(length));
    return Outcome::Done;
  }
  write_vlq(p, delta);
  output_write_byte(p.output, p.files, status);
  write_vlq(p, length);
  copy_bytes(p, length);
  return Outcome::Done;
}

Outcome copy_channel_event(Program& p, uint8_t selection, int32_t delta, bool drum, int32_t end) {
  CurrentEvent& e = p.event;
  const uint8_t status = e.status;
  const int count = data_byte_count(status);
  read_channel_data(p.input, e, e.first_byte);
  uint8_t data1 = count > 0 ? e.data1 : 0;
  uint8_t data2 = count == 2 ? e.data2 : 0;
  if (stream_position(p.input) > end) return Outcome::StreamEnd;  // cut by the stream's end
  if (status >= 0xF0 || !channel_selected(selection, status)) return Outcome::PassedOver;

  bool write = false;
  switch (status & 0xF0) {
    case 0x80:
    case 0x90:
      write = true;
      // A note number of 128 or more (a damaged file) has no map entry.
      if (drum && data1 < 128) data1 = p.drum_map.notes[data1];
      break;
    case 0xA0: write = category_allowed(p.filters, CATEGORY_KEY_PRESSURE); break;
    case 0xB0: {
      p.describe.controller_allowed = false;
      DescribeContext ctx = describe_context(p);
      account_controller(ctx, data1, data2);
      write = p.describe.controller_allowed;
      break;
    }
    case 0xC0: write = category_allowed(p.filters, CATEGORY_PROGRAM_CHANGE); break;
    case 0xD0: write = category_allowed(p.filters, CATEGORY_CHANNEL_PRESSURE); break;
    default: write = category_allowed(p.filters, CATEGORY_PITCH_BEND); break;
  }
  if (!write) return Outcome::PassedOver;
  write_vlq(p, delta);
  if (count == 2) {
    write_channel_message(p, status, data1, data2);
  } else {
    write_channel_message(p, status, data1);
  }
  return Outcome::Done;
}

Outcome copy_event(Program& p, uint8_t selection, int32_t delta, bool drum, int32_t end) {
  switch (read_event_start(p.input, p.event)) {
    case EventKind::Orphan:
      // A data byte before any status: skipped with the byte after it, as the scans skip it.
      read_orphan_pair(p.input, p.event, p.event.first_byte);
      return stream_position(p.input) <= end ? Outcome::PassedOver : Outcome::StreamEnd;
    case EventKind::Meta: return copy_meta_event(p, selection, delta, end);
    case EventKind::Sysex: return copy_sysex(p, selection, delta, end);
    case EventKind::Channel: break;
  }
  return copy_channel_event(p, selection, delta, drum, end);
}

bool stream_finished_at(const Program& p, int32_t end) {
  return stream_position(p.input) >= end || stream_past_end(p.input);
}

// A pass that copies one channel walks over the other channels' events in the
// file's image and then moves the stream on by the bytes walked, as reading
// them would: most events of a Type 0 file belong to other channels, and each
// pass meets all of them. It stops at the first event it cannot pass over so
// (another kind, the pass's own channel, the stream's or the file's end), which
// the caller then reads as usual.
void pass_over_other_channels(Program& p, uint8_t selection, int32_t end, TrackSummary& cursor) {
  const InputStream& in = p.input;
  CurrentEvent& e = p.event;
  const int64_t start = stream_position(p.input);
  if (start < 0) return;
  const uint8_t* data = in.image.data();
  const int64_t file_end = in.file_size;
  uint8_t status = e.status;
  uint8_t last_channel = e.last_channel_status;
  uint8_t first = e.first_byte;
  int32_t time = cursor.next_event_time;
  int64_t at = start;
  while (at < file_end) {
    const uint8_t b = data[at];
    uint8_t s = status;
    uint8_t last = last_channel;
    apply_status_rule(b, s, last);
    if (event_kind(s) != EventKind::Channel) break;
    if (s < 0xF0 && (s & 0x0F) == selection) break;
    const int count = data_byte_count(s);
    const int64_t body_end = at + 1 + (count == 0 || b == s ? count : count - 1);
    // The stream must go on after the event, and its next delta time lie in the file.
    if (body_end >= end || body_end + 5 > file_end) break;
    uint32_t delta = 0;
    int64_t next = body_end;
    for (int i = 1; i <= VLQ_MAX_BYTES; ++i)
      if (!vlq_step(delta, data[next++])) break;
    time = wrapping_add(time, static_cast<int32_t>(delta));
    status = s;
    last_channel = last;
    first = b;
    at = next;
  }
  if (at == start) return;
  stream_skip(p.input, static_cast<uint32_t>(at - start));
  e.status = status;
  e.last_channel_status = last_channel;
  e.first_byte = first;
  cursor.next_event_time = time;
  p.writer.current_time = time;
}

}  // namespace

void write_vlq(Program& p, int32_t value) {
  p.writer.last_written_time = p.writer.current_time;
  // Four bytes are the format's limit; only a damaged file's gap is larger, and it is cut.
  constexpr uint32_t LARGEST_QUANTITY = 0x0FFFFFFF;
  uint32_t rest = static_cast<uint32_t>(value);
  if (rest > LARGEST_QUANTITY) rest = LARGEST_QUANTITY;
  uint8_t groups[4];
  int count = 0;
  do {
    groups[count++] = static_cast<uint8_t>(rest & 0x7F);
    rest >>= 7;
  } while (rest != 0);
  while (count > 1) output_write_byte(p.output, p.files, static_cast<uint8_t>(groups[--count] | 0x80));
  output_write_byte(p.output, p.files, groups[0]);
}

void write_be32(Program& p, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int shift = 24; shift >= 0; shift -= 8) output_write_byte(p.output, p.files, static_cast<uint8_t>(v >> shift));
}

void write_header_chunk(Program& p, uint8_t format, int16_t track_count) {
  for (char c : std::string_view("MThd")) output_write_byte(p.output, p.files, static_cast<uint8_t>(c));
  write_be32(p, 6);
  output_write_byte(p.output, p.files, 0);
  output_write_byte(p.output, p.files, format);
  uint16_t tracks = static_cast<uint16_t>(track_count);
  output_write_byte(p.output, p.files, static_cast<uint8_t>(tracks >> 8));
  output_write_byte(p.output, p.files, static_cast<uint8_t>(tracks));
  output_write_byte(p.output, p.files, static_cast<uint8_t>(p.header.division >> 8));
  output_write_byte(p.output, p.files, static_cast<uint8_t>(p.header.division));
}

void reset_track_output(Program& p) {
  WriterState& w = p.writer;
  w.current_time = 0;
  w.last_written_time = 0;
  w.output_status = 0;
  reset_meter_table(p.meter_table);
}

void begin_track(Program& p) {
  for (char c : std::string_view("MTrk")) output_write_byte(p.output, p.files, static_cast<uint8_t>(c));
  p.writer.length_field_position = output_position(p.output);
  write_be32(p, 0);
}

void end_track(Program& p) {
  WriterState& w = p.writer;
  // The End of Track lands on the last tick of the last measure, unless the track runs longer.
  int32_t delta = w.end_time > w.last_written_time ? wrapping_sub(wrapping_sub(w.end_time, w.last_written_time), 1) : 0;
  write_vlq(p, delta);
  output_write_byte(p.output, p.files, 0xFF);
  output_write_byte(p.output, p.files, META_END_OF_TRACK);
  output_write_byte(p.output, p.files, 0x00);
  int32_t end = output_position(p.output);
  output_seek(p.output, p.files, w.length_field_position);
  write_be32(p, wrapping_sub(wrapping_sub(end, w.length_field_position), 4));
  output_seek(p.output, p.files, end);
}

void copy_next_event(Program& p, uint8_t stream, uint8_t channel_selection) {
  WriterState& w = p.writer;
  const uint8_t s = slot_index(stream);
  TrackSummary& cursor = p.summary.slots[s];
  CurrentEvent& e = p.event;
  const int32_t end = w.stream_end[s];
  const bool drum = s == w.drum_stream;
  // A stream copied alone (every selection but the merge's) goes on past the
  // events it passes over: nothing between two calls depends on them.
  const bool alone = channel_selection != CHANNEL_FILTER_ALL && channel_selection != CHANNEL_FILTER_MERGED_META;

  stream_seek(p.input, cursor.data_start);
  e.status = w.running_status[s];
  e.last_channel_status = w.channel_status[s];

  bool finished = stream_finished_at(p, end);
  while (!finished) {
    if (alone) pass_over_other_channels(p, channel_selection, end, cursor);
    const int32_t delta = wrapping_sub(w.current_time, w.last_written_time);
    const Outcome outcome = copy_event(p, channel_selection, delta, drum, end);
    finished = outcome == Outcome::StreamEnd || stream_finished_at(p, end);
    if (finished) break;
    cursor.next_event_time = wrapping_add(cursor.next_event_time, read_vlq(p.input));
    if (!alone || outcome != Outcome::PassedOver) break;
    w.current_time = cursor.next_event_time;
  }
  cursor.stream_finished = finished;
  w.running_status[s] = e.status;
  w.channel_status[s] = e.last_channel_status;
  cursor.data_start = stream_position(p.input);
}

void write_channel_message(Program& p, uint8_t status, uint8_t data1) {
  WriterState& w = p.writer;
  uint8_t channel = w.slot_channel[slot_index(w.stream_slot[slot_index(w.current_stream)])] & 0x0F;
  uint8_t out = static_cast<uint8_t>((status & 0xF0) | channel);
  if (out != w.output_status) {
    output_write_byte(p.output, p.files, out);
    w.output_status = out;
  }
  // A data byte with its top bit set (a damaged file) would read as a status byte.
  output_write_byte(p.output, p.files, data1 & 0x7F);
}

void write_channel_message(Program& p, uint8_t status, uint8_t data1, uint8_t data2) {
  write_channel_message(p, status, data1);
  output_write_byte(p.output, p.files, data2 & 0x7F);
}

void set_stream_end(Program& p, uint8_t stream, int32_t chunk_start) {
  stream_seek(p.input, chunk_start);
  int64_t end = static_cast<int64_t>(chunk_start) + 8 + read_chunk_header(p.input);
  int64_t file_end = p.input.file_size;
  if (end > file_end) end = file_end;
  if (end < 0) end = 0;
  p.writer.stream_end[slot_index(stream)] = static_cast<int32_t>(end);
}

void prime_stream(Program& p, uint8_t stream) {
  TrackSummary& slot = p.summary.slots[slot_index(stream)];
  stream_seek(p.input, slot.data_start);
  slot.next_event_time = read_vlq(p.input);
  slot.data_start = stream_position(p.input);
  slot.stream_finished = false;
}
