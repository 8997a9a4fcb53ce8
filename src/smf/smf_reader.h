// The Standard MIDI File reading format: header check, chunk headers,
// variable-length quantities, system exclusive and meta events, and the
// running-status rule of the track walkers.
#pragma once

#include <cstdint>
#include <type_traits>

#include "smf/input_stream.h"

constexpr int META_DATA_SIZE = 6000;
constexpr int META_DATA_LIMIT = 5999;
// Where the first track chunk starts after a header chunk of the usual 6 bytes.
constexpr int32_t FIRST_CHUNK_POSITION = 14;
constexpr int SMF_HEADER_SIZE = 14;
constexpr uint32_t SMF_HEADER_LENGTH = 6;  // bytes of the header chunk that hold its fields
constexpr uint8_t META_END_OF_TRACK = 0x2F;
constexpr uint8_t META_TIME_SIGNATURE = 0x58;
// The format stored for a header whose format word or track count does not fit
// the fields: it is none of 0, 1 and 2, so the file is shown and not worked on.
constexpr uint8_t FORMAT_UNFIT = 255;
// The most tracks a header may announce: the track count is a signed 16-bit number.
constexpr uint16_t MOST_TRACKS = 32767;

struct SmfHeader {
  uint8_t format = 0;
  int16_t track_count = 0;
  uint16_t division = 96;
  bool format_fits = true;   // the format word and track count fit the fields above
  uint16_t format_word = 0;  // as the file gives them, for showing
  uint16_t track_word = 0;
  int32_t first_chunk_position = FIRST_CHUNK_POSITION;  // right after the header chunk, however long it is
};

struct CurrentEvent {
  uint8_t status = 0;
  uint8_t first_byte = 0;
  uint8_t data1 = 0;
  uint8_t data2 = 0;
  uint8_t last_note = 0;
  bool note_on_mode = true;
  uint8_t last_velocity = 0;
  uint8_t meta_type = 0;
  int32_t meta_length = 0;
  uint8_t meta_data[META_DATA_SIZE] = {};  // data from index 1; 0 beyond the event's length
  int32_t meta_data_filled = 0;            // store bytes an earlier event may have left
  uint8_t last_channel_status = 0;         // last 0x80..0xEF status of the track, for running status after metas
};

// True for a header chunk "MThd" of 6 bytes or more: its first 6 bytes are the
// header, the rest is passed over. A longer chunk must end within the
// data_length bytes of the file.
bool check_smf_header(const uint8_t header[SMF_HEADER_SIZE], int32_t data_length);
// Reads the 14 header bytes at the stream and, when they pass the check,
// fills SmfHeader; false when the check fails.
bool read_smf_header(InputStream& s, SmfHeader& header);
int32_t read_chunk_header(InputStream& s);
void skip_sysex(InputStream& s);
// Reads the type and length of the meta event whose 0xFF was just read.
void read_meta_header(InputStream& s, CurrentEvent& e);
void read_meta_event(InputStream& s, CurrentEvent& e);
// Reads the data of the meta event whose type and length were just read into
// the store, as far as it holds them, and returns how many it took; the caller
// skips or copies the rest.
int32_t read_meta_data(InputStream& s, CurrentEvent& e);
void read_orphan_pair(InputStream& s, CurrentEvent& e, uint8_t first_byte);

// What the status rule decided for the byte after a delta time.
enum class EventKind : uint8_t { Orphan, Meta, Sysex, Channel };

inline bool is_channel_status(uint8_t status) { return status >= 0x80 && status <= 0xEF; }

// Data bytes that follow each status, as the readers take them; a table,
// because every walker asks it for every event.
struct DataByteCounts {
  uint8_t of[256];
  constexpr DataByteCounts() : of() {
    for (int status = 0; status < 256; ++status) {
      if ((status >= 0x80 && status <= 0xBF) || (status >= 0xE0 && status <= 0xEF) || status == 0xF2) {
        of[status] = 2;
      } else if ((status >= 0xC0 && status <= 0xDF) || status == 0xF3) {
        of[status] = 1;
      }
    }
  }
};
inline constexpr DataByteCounts DATA_BYTE_COUNTS;
constexpr int data_byte_count(uint8_t status) { return DATA_BYTE_COUNTS.of[status]; }

// The status rule for the byte b after a delta time, on a track's status and
// last channel status: a data byte right after a meta event or a system
// exclusive message continues the channel status from before it (several
// sequencers write files so); only without an earlier channel status in the
// track is it read as another meta or system exclusive event.
[[gnu::always_inline]] inline void apply_status_rule(uint8_t b, uint8_t& status, uint8_t& last_channel_status) {
  if (b >= 0x80) {
    status = b;
    if (is_channel_status(b)) last_channel_status = b;
  } else if ((status == 0xFF || status == 0xF0 || status == 0xF7) && last_channel_status != 0) {
    status = last_channel_status;
  }
}

// Reads the data bytes of the channel (or system common) message under the
// event's status, first_byte being the byte read after its delta time: under
// running status that byte is the first data byte. Bytes the message does not
// have keep what an earlier event left.
// While both bytes a message may still need lie in the loaded block they are
// taken straight from the image, as the stream would hand them out.
// Takes the data bytes from the image at at, count of them under the status,
// into the event (CurrentEvent, or a walker's copy of its fields).
// Each case reads at fixed places from at and moves it once: so the compiler
// keeps no pointer of its own for every byte.
template <class Event>
[[gnu::always_inline]] inline void take_channel_data(const uint8_t*& at, Event& e, uint8_t first_byte, int count) {
  if (count == 0) return;
  if (first_byte == e.status) {
    e.data1 = at[0];
    if (count == 2) e.data2 = at[1];
    at += count;
  } else {
    e.data1 = first_byte;
    if (count == 2) e.data2 = at[0];
    at += count - 1;
  }
}
// The data bytes a channel message under status has after first_byte, the
// byte after its delta time: under running status that byte is one of them.
inline int data_bytes_after(uint8_t first_byte, uint8_t status) {
  const int count = data_byte_count(status);
  return count == 0 || first_byte == status ? count : count - 1;
}
[[gnu::always_inline]] inline void read_channel_data(InputStream& s, CurrentEvent& e, uint8_t first_byte) {
  int count = data_byte_count(e.status);
  if (count == 0) return;
  if (static_cast<int>(s.fill) - static_cast<int>(s.index) >= 2) {
    const uint8_t* at = s.bytes + s.buffer_start + s.index;
    const uint8_t* const start = at;
    take_channel_data(at, e, first_byte, count);
    const auto taken = static_cast<uint16_t>(at - start);
    s.index = static_cast<uint16_t>(s.index + taken);
    s.position += taken;  // bytes of the loaded block lie inside the file: no wrap
    return;
  }
  e.data1 = first_byte == e.status ? stream_read_byte(s) : first_byte;
  if (count == 2) e.data2 = stream_read_byte(s);
}

// One byte of a variable-length quantity, for the stream's reader and the
// walks over a file's image alike: at most five bytes are read, and only the
// last four 7-bit groups count. False once the quantity is complete.
[[gnu::always_inline]] inline bool vlq_step(uint32_t& value, uint8_t b) {
  value = ((value << 7) | (b & 0x7Fu)) & 0x0FFFFFFFu;
  return b >= 0x80;
}
constexpr int VLQ_MAX_BYTES = 5;

// A variable-length quantity of one or two bytes, as most delta times are,
// taken from the image at at: false for a longer one, at left where it was.
[[gnu::always_inline]] inline bool take_short_vlq(const uint8_t*& at, uint32_t& value) {
  const uint32_t first = at[0];
  if (first < 0x80) {
    at += 1;
    value = first;
    return true;
  }
  const uint32_t second = at[1];
  if (second < 0x80) {
    at += 2;
    value = (first & 0x7Fu) << 7 | second;
    return true;
  }
  return false;
}

// A variable-length quantity taken from the image at at, as vlq_step reads it
// byte by byte; the short ones need no loop.
[[gnu::always_inline]] inline uint32_t take_vlq(const uint8_t*& at) {
  uint32_t value = 0;
  if (take_short_vlq(at, value)) return value;
  for (int i = 0; i < VLQ_MAX_BYTES; ++i)
    if (!vlq_step(value, *at++)) break;
  return value;
}

// A variable-length quantity whose first byte, first, was just read.
int32_t read_vlq_after_first(InputStream& s, uint8_t first);
// Most delta times are one byte: that one is taken inline.
[[gnu::always_inline]] inline int32_t read_vlq(InputStream& s) {
  const uint8_t first = stream_read_byte(s);
  if (first < 0x80) return first;
  return read_vlq_after_first(s, first);
}

inline EventKind event_kind(uint8_t status) {
  if (status < 0x80) return EventKind::Orphan;
  if (status == 0xFF) return EventKind::Meta;
  if (status == 0xF0 || status == 0xF7) return EventKind::Sysex;
  return EventKind::Channel;
}

// Reads the first byte after a delta time and applies the status rule;
// the caller then hands the event to its reader by the kind returned:
// Orphan to read_orphan_pair (or the orphan line), Meta to read_meta_event,
// Sysex (0xF0 and the 0xF7 escape) to skip_sysex, Channel to
// describe_channel_message with CurrentEvent's first byte.
[[gnu::always_inline]] inline EventKind read_event_start(InputStream& s, CurrentEvent& e) {
  uint8_t b = stream_read_byte(s);
  e.first_byte = b;
  apply_status_rule(b, e.status, e.last_channel_status);
  return event_kind(e.status);
}
// Bytes an event's head takes at most: its delta time and the byte after it.
constexpr int EVENT_HEAD_MAX_BYTES = VLQ_MAX_BYTES + 1;

// Takes an event's head from the image at at: the delta time, the byte after
// it and the status rule on it, as the stream's reads would.
[[gnu::always_inline]] inline EventKind take_event_head(const uint8_t*& at, CurrentEvent& e, int32_t& delta) {
  delta = static_cast<int32_t>(take_vlq(at));
  const uint8_t b = *at++;
  e.first_byte = b;
  apply_status_rule(b, e.status, e.last_channel_status);
  return event_kind(e.status);
}

// The delta time and the event start, exactly as read_vlq and then
// read_event_start give them. While the whole head lies inside the loaded
// block its bytes are taken straight from the image, as the stream would hand
// them out; near the block's end, and past the file's, the stream's own reads
// take them, refills and the filler byte included.
[[gnu::always_inline]] inline EventKind read_event_head(InputStream& s, CurrentEvent& e, int32_t& delta) {
  if (static_cast<int>(s.fill) - static_cast<int>(s.index) < EVENT_HEAD_MAX_BYTES) {
    delta = read_vlq(s);
    return read_event_start(s, e);
  }
  const uint8_t* start = s.bytes + s.buffer_start + s.index;
  const uint8_t* at = start;
  const EventKind kind = take_event_head(at, e, delta);
  const auto taken = static_cast<uint16_t>(at - start);
  s.index = static_cast<uint16_t>(s.index + taken);
  s.position += taken;  // bytes of the loaded block lie inside the file: no wrap
  return kind;
}

// Bytes an event's head and a channel message's data take at most.
constexpr int CHANNEL_EVENT_MAX_BYTES = EVENT_HEAD_MAX_BYTES + 2;

// read_event_head, and for a channel message read_channel_data with its first
// byte as well: the listing reads both for nearly every event, and while they
// lie inside the loaded block the stream's state moves once for them.
[[gnu::always_inline]] inline EventKind read_event_and_channel_data(InputStream& s, CurrentEvent& e, int32_t& delta) {
  if (static_cast<int>(s.fill) - static_cast<int>(s.index) < CHANNEL_EVENT_MAX_BYTES) {
    const EventKind kind = read_event_head(s, e, delta);
    if (kind == EventKind::Channel) read_channel_data(s, e, e.first_byte);
    return kind;
  }
  const uint8_t* start = s.bytes + s.buffer_start + s.index;
  const uint8_t* at = start;
  const EventKind kind = take_event_head(at, e, delta);
  if (kind == EventKind::Channel) take_channel_data(at, e, e.first_byte, data_byte_count(e.status));
  const auto taken = static_cast<uint16_t>(at - start);
  s.index = static_cast<uint16_t>(s.index + taken);
  s.position += taken;  // bytes of the loaded block lie inside the file: no wrap
  return kind;
}

// A run of channel messages read straight from the loaded block, for the
// walkers that meet many in a row: the stream's position moves once for the
// run, and every event of it lies whole inside the block and before a limit.
struct BlockRun {
  const uint8_t* start = nullptr;
  const uint8_t* at = nullptr;
  const uint8_t* last_start = nullptr;  // an event starting before it ends before the room does
};

// Opens a run at the stream's position, with room up to the nearer of the
// block's end and limit (a file position). False when the room holds no
// longest channel event, and unless the event's status is a channel status
// that is also its last one, the one status under which take_run_head reads.
[[gnu::always_inline]] inline bool begin_block_run(const InputStream& s, const CurrentEvent& e, int64_t limit,
                                                   BlockRun& run) {
  if (!is_channel_status(e.status) || e.last_channel_status != e.status) return false;
  const int64_t before_limit = limit - s.position;
  const int64_t in_block = static_cast<int64_t>(s.fill) - s.index;
  const int64_t room = before_limit < in_block ? before_limit : in_block;
  if (room <= CHANNEL_EVENT_MAX_BYTES) return false;
  run.start = s.bytes + s.buffer_start + s.index;
  run.at = run.start;
  run.last_start = run.start + (room - CHANNEL_EVENT_MAX_BYTES);
  return true;
}

// Takes the next event's head under status, a channel status that is also the
// last one: under those the status rule comes down to a status byte replacing
// it and a data byte continuing it. Gives the delta time and the byte after
// it; the data bytes follow at run.at. False, the run left where it was, at
// the room's end, for a delta time longer than two bytes (rare enough for
// the stream's reader) and for an event of any other kind.
// The delta time's two lengths each read at fixed places and move once.
[[gnu::always_inline]] inline bool take_run_head(BlockRun& run, uint8_t& status, uint32_t& delta, uint8_t& b) {
  const uint8_t* at = run.at;
  if (at >= run.last_start) return false;
  const uint32_t first = at[0];
  if (first < 0x80) {
    delta = first;
    b = at[1];
    at += 2;
  } else {
    const uint32_t second = at[1];
    if (second >= 0x80) return false;
    delta = (first & 0x7Fu) << 7 | second;
    b = at[2];
    at += 3;
  }
  if (b >= 0x80) {
    if (b >= 0xF0) return false;  // b is a status: the channel statuses end at 0xEF
    status = b;
  }
  run.at = at;
  return true;
}

// Calls each_kind with std::integral_constant<uint8_t, K>, K the high nibble
// of the channel status: told the kind, the compiler cuts a walker's rules
// down to the code of that kind. Branches rather than a table of jumps:
// notes, the most of any file's events, pass two.
template <class EachKind>
[[gnu::always_inline]] inline void by_channel_kind(uint8_t status, EachKind&& each_kind) {
  if (status < 0xA0) {
    if (status < 0x90) {
      each_kind(std::integral_constant<uint8_t, 0x8>{});
    } else {
      each_kind(std::integral_constant<uint8_t, 0x9>{});
    }
  } else if (status < 0xC0) {
    if (status < 0xB0) {
      each_kind(std::integral_constant<uint8_t, 0xA>{});
    } else {
      each_kind(std::integral_constant<uint8_t, 0xB>{});
    }
  } else if (status >= 0xE0) {
    each_kind(std::integral_constant<uint8_t, 0xE>{});
  } else if (status < 0xD0) {
    each_kind(std::integral_constant<uint8_t, 0xC>{});
  } else {
    each_kind(std::integral_constant<uint8_t, 0xD>{});
  }
}

// Moves the stream on by what the run read.
[[gnu::always_inline]] inline void end_block_run(InputStream& s, const BlockRun& run) {
  const auto taken = static_cast<uint16_t>(run.at - run.start);
  s.index = static_cast<uint16_t>(s.index + taken);
  s.position += taken;  // bytes of the loaded block lie inside the file: no wrap
}

// Resets the event state at the start of a track.
void begin_track_events(CurrentEvent& e);
