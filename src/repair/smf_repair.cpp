/*
 * Reads a Standard MIDI File that may be damaged, notes its problems with their fixes, and builds
 * a new file from the events it could read. check_smf and repair_smf each make an SmfReading and
 * call read(), which works down from header to chunks, tracks and events. Events are stored with
 * full status bytes and absolute ticks, so written() has only to turn ticks back into delta times.
 * A TrackState carries running status, sounding notes and an open system exclusive message from
 * event to event. Severity then decides whether repair rewrites the file or returns it unchanged.
 */
#include "repair/smf_repair.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string_view>

#include "smf/smf_reader.h"

namespace {

constexpr uint64_t LARGEST_NUMBER = 0x0FFFFFFF;  // what 4 bytes of a variable-length number hold
constexpr int NUMBER_MAX_BYTES = 4;
constexpr uint16_t DEFAULT_DIVISION = 96;
constexpr size_t CHUNK_HEADER_SIZE = 8;
// One slot for each note of each channel, at channel * 128 + note: note 60 on the second channel
// is slot 188.
constexpr int NOTE_SLOTS = 16 * 128;

// More than a label: an error makes needs_rewrite() true and makes read_track drop the events
// after an End of Track. A kind not listed here counts as an error, so a new harmless kind has to
// be added.
Severity severity_of(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::no_tracks:
    case ProblemKind::unknown_chunk:
    case ProblemKind::running_status_after_meta:
    case ProblemKind::sysex_unterminated:
    case ProblemKind::stuck_note:
      return Severity::warning;
    case ProblemKind::orphan_note_off:
    case ProblemKind::smpte_timing:
      return Severity::note;
    default:
      return Severity::error;
  }
}

std::string hex_byte(uint8_t b) {
  static constexpr char HEX[] = "0123456789ABCDEF";
  return std::string("0x") + HEX[b >> 4] + HEX[b & 0x0F];
}

std::string count_of(uint64_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const char* channel_message_name(uint8_t status) {
  switch (status & 0xF0) {
    case 0x80:
      return "note off";
    case 0x90:
      return "note on";
    case 0xA0:
      return "key pressure";
    case 0xB0:
      return "control change";
    case 0xC0:
      return "program change";
    case 0xD0:
      return "channel pressure";
    default:
      return "pitch wheel";
  }
}

// The first data byte of these names a note, a controller or a program: a
// wrong one cannot be guessed. The other data bytes are amounts.
bool names_something(uint8_t status, int data_index) {
  const uint8_t type = status & 0xF0;
  return data_index == 0 && type != 0xD0 && type != 0xE0;
}

const char* system_message_name(uint8_t status) {
  switch (status) {
    case 0xF1:
      return "MIDI time code";
    case 0xF2:
      return "song position";
    case 0xF3:
      return "song select";
    case 0xF6:
      return "tune request";
    case 0xF8:
      return "timing clock";
    case 0xFA:
      return "start";
    case 0xFB:
      return "continue";
    case 0xFC:
      return "stop";
    case 0xFE:
      return "active sensing";
    default:
      return "undefined system";
  }
}

// How many data bytes read_event passes over with a system message it drops.
int system_data_bytes(uint8_t status) { return status == 0xF2 ? 2 : status == 0xF1 || status == 0xF3 ? 1 : 0; }

// The one length the format gives a meta event of this type; -1 for any.
int meta_length_of(uint8_t type) {
  switch (type) {
    case 0x20:
    case 0x21:
      return 1;
    case 0x51:
      return 3;
    case 0x54:
      return 5;
    case 0x58:
      return 4;
    case 0x59:
      return 2;
    default:
      return -1;
  }
}

const char* meta_name(uint8_t type) {
  switch (type) {
    case 0x00:
      return "sequence number";
    case 0x20:
      return "channel prefix";
    case 0x21:
      return "port";
    case 0x2F:
      return "End of Track";
    case 0x51:
      return "tempo";
    case 0x54:
      return "SMPTE offset";
    case 0x58:
      return "time signature";
    case 0x59:
      return "key signature";
    default:
      return "meta event";
  }
}

void append_number(std::vector<uint8_t>& out, uint64_t value) {
  // Four groups of 7 bits are all that groups has room for; a larger value would run past the
  // array, so it is written as the largest number.
  if (value > LARGEST_NUMBER) value = LARGEST_NUMBER;
  uint8_t groups[NUMBER_MAX_BYTES];
  int count = 0;
  // The groups come out lowest first and are written highest first, each but the last with its top
  // bit set. 480 is 3 * 128 + 96, so the groups are 0x60 and 0x03 and the bytes written 0x83 0x60.
  // Zero still takes one byte, which is why the test stands at the end.
  do {
    groups[count++] = static_cast<uint8_t>(value & 0x7F);
    value >>= 7;
  } while (value != 0);
  while (count > 1) out.push_back(static_cast<uint8_t>(groups[--count] | 0x80));
  out.push_back(groups[0]);
}

void append_be(std::vector<uint8_t>& out, uint32_t value, int bytes) {
  // Highest byte first, as the format wants: 96 in 2 bytes is shifted by 8, then by 0, and gives
  // 0x00 0x60.
  for (int shift = (bytes - 1) * 8; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

// A problem and its fix are noted at the same moment, so checking and repairing share one reading.
// repair_smf later puts the fix in the place of the problem's text.
struct Found {
  Problem problem;  // its text says what is wrong
  std::string fix;  // what repair does; empty when it leaves it as it is
};

// Holds an offset, not a pointer, because the track's byte vector moves its storage as it grows.
struct StoredEvent {
  int64_t tick = 0;
  uint32_t start = 0;  // in the track's bytes
  uint32_t length = 0;
};

struct ReadTrack {
  std::vector<uint8_t> bytes;  // each event as it is written, without its delta time
  std::vector<StoredEvent> events;
  // Where the End of Track is written; it is not among the stored events.
  int64_t end_tick = 0;
};

// A variable-length number, read up to its last byte (one below 0x80) however long it is.
struct Number {
  uint64_t value = 0;
  // Bytes taken, also beyond the 4 allowed, so that callers can step over an overlong number and
  // report it.
  size_t length = 0;
  bool complete = false;
};

// What came just before a data byte without a status: running status that goes on across anything
// but a channel message is reported.
enum class LastEvent : uint8_t { none, channel, meta, sysex, system };

// All that reading one event needs to know of those before it. Copying it is enough to go back to
// an earlier point in the track, and read_track does so. The note tables make it about 36 KB where
// size_t has 8 bytes, so it is kept on the heap.
struct TrackState {
  int number = 0;
  int64_t tick = 0;
  // 0 means that the track has had no channel status yet.
  uint8_t status = 0;  // the running status: the last channel status
  LastEvent last = LastEvent::none;
  bool sysex_open = false;  // the last event is a system exclusive message without its F7
  // The three fields below place the open message in smf_, so that close_sysex can fetch its data
  // again.
  size_t sysex_open_offset = 0;
  size_t sysex_open_data = 0;
  uint32_t sysex_open_length = 0;
  // Starts not yet ended, for each slot. A note started twice counts 2 and needs two note offs;
  // the two tables below keep its latest start.
  std::array<uint16_t, NOTE_SLOTS> sounding{};
  std::array<size_t, NOTE_SLOTS> started_at{};
  std::array<int64_t, NOTE_SLOTS> started_tick{};
};

// What reading one event came to. When cut is set, end is just the limit and read_track does not
// go on from it.
struct Step {
  size_t end = 0;
  bool cut = false;  // the event runs past the bytes it may take
  bool end_of_track = false;
  // The event was stored. It stays false for a dropped event and for an End of Track.
  bool kept = false;
};

// One reading of one file. read() comes first and once; needs_rewrite() and written() work on what
// it leaves behind. The spans look into the caller's bytes, which must outlive the object. Apart
// from read() itself, the methods count positions from the "MThd", not from the start of the file.
class SmfReading {
 public:
  SmfReading(std::span<const uint8_t> file, const RepairOptions& options) : file_(file), options_(options) {}

  void read();
  std::vector<Found> found;
  bool has_header = false;

  bool needs_rewrite() const;
  std::vector<uint8_t> written() const;

 private:
  // Neither this nor be32 checks the position: the caller has to know that the bytes are there.
  uint8_t at(size_t pos) const { return smf_[pos]; }
  size_t size() const { return smf_.size(); }
  uint32_t be32(size_t pos) const {
    return static_cast<uint32_t>(at(pos)) << 24 | static_cast<uint32_t>(at(pos + 1)) << 16 |
           static_cast<uint32_t>(at(pos + 2)) << 8 | at(pos + 3);
  }
  bool has_tag(size_t pos, const char* tag) const {
    return pos + 4 <= size() && std::memcmp(smf_.data() + pos, tag, 4) == 0;
  }
  bool is_track_tag(size_t pos) const { return has_tag(pos, "MTrk"); }
  // Four letters, digits or blanks, the first a letter, and room for a length.
  bool is_chunk_tag(size_t pos) const;
  bool near_track_tag(size_t pos) const;

  Found& add(ProblemKind kind, size_t pos, int track, int64_t tick, std::string text, std::string fix);
  Number read_number(size_t pos, size_t limit) const;

  void read_header();
  void read_chunks(size_t first);
  size_t read_track(size_t chunk);
  Step read_event(ReadTrack& t, TrackState& s, size_t pos, size_t limit);
  Step read_channel(ReadTrack& t, TrackState& s, size_t event, size_t data, uint8_t status, size_t limit);
  Step read_meta(ReadTrack& t, TrackState& s, size_t pos, size_t limit);
  Step read_sysex(ReadTrack& t, TrackState& s, size_t pos, size_t limit);
  void close_sysex(ReadTrack& t, TrackState& s);
  void end_notes(ReadTrack& t, TrackState& s);
  void store(ReadTrack& t, int64_t tick, const uint8_t* bytes, size_t count) const;
  // A meta or system exclusive event: its head, the length, the data and, when asked, an F7 after them.
  void store_with_length(ReadTrack& t, int64_t tick, std::span<const uint8_t> head, const uint8_t* data, size_t count,
                         bool add_f7) const;

  std::span<const uint8_t> file_;
  RepairOptions options_;
  std::span<const uint8_t> smf_;  // the file from its "MThd" on
  size_t base_ = 0;               // where smf_ starts in the file
  uint16_t format_ = 1;
  uint16_t track_word_ = 0;
  uint16_t division_ = DEFAULT_DIVISION;
  // An index into found rather than a reference, since found may move its entries as it grows.
  size_t format_problem_ = SIZE_MAX;  // its fix names the type, known once the tracks are read
  std::vector<ReadTrack> tracks_;
};

// Besides telling chunks apart, this tests a declared length: one that lands on such a tag, or on
// the end of the file, is believed. The 8 bytes asked for let callers read the chunk's length
// without another check.
bool SmfReading::is_chunk_tag(size_t pos) const {
  if (pos + CHUNK_HEADER_SIZE > size()) return false;
  auto letter = [](uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (!letter(at(pos))) return false;
  for (size_t i = 1; i < 4; ++i) {
    uint8_t c = at(pos + i);
    if (!letter(c) && !(c >= '0' && c <= '9') && c != ' ') return false;
  }
  return true;
}

// "mTrk", "MXrk": a track tag with its letter case or one letter damaged.
bool SmfReading::near_track_tag(size_t pos) const {
  static constexpr char TRACK[] = "mtrk";
  int same = 0;
  for (size_t i = 0; i < 4; ++i) {
    uint8_t c = at(pos + i);
    if (c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c - 'A' + 'a');
    if (c == TRACK[i]) ++same;
  }
  // Counted after lowering the case: "mTrk" has 4 letters right, "MXrk" 3, "MXxk" only 2 and
  // fails. The four bytes are read unchecked, so is_chunk_tag has to come first, as it does in
  // read_chunks.
  return same >= 3;
}

Found& SmfReading::add(ProblemKind kind, size_t pos, int track, int64_t tick, std::string text, std::string fix) {
  Found f;
  // base_ is still 0 while read() reports what surrounds the header, so its positions in the file
  // come out right; later positions count from the header and have base_ added.
  f.problem = {kind, severity_of(kind), static_cast<int64_t>(base_ + pos), track, tick, std::move(text)};
  f.fix = std::move(fix);
  found.push_back(std::move(f));
  return found.back();
}

// Takes 7 bits from each byte until one below 0x80: 0x83 0x60 gives 3 * 128 + 96 = 480. If the
// limit comes first, complete stays false and the callers treat the event as cut.
Number SmfReading::read_number(size_t pos, size_t limit) const {
  Number n;
  while (pos + n.length < limit) {
    uint8_t b = at(pos + n.length);
    ++n.length;
    // Stops adding groups once the value is far too large, so a long run of bytes cannot overflow
    // 64 bits. The value then stays above LARGEST_NUMBER, as callers expect. Leading 0x80 bytes
    // add nothing, so a padded small number keeps its value.
    if (n.value <= LARGEST_NUMBER << 8) n.value = n.value << 7 | (b & 0x7Fu);
    if (b < 0x80) {
      n.complete = true;
      break;
    }
  }
  return n;
}

// Appends a message whose length follows from its status, so no length is written with it.
void SmfReading::store(ReadTrack& t, int64_t tick, const uint8_t* bytes, size_t count) const {
  StoredEvent e;
  e.tick = tick;
  e.start = static_cast<uint32_t>(t.bytes.size());
  e.length = static_cast<uint32_t>(count);
  t.bytes.insert(t.bytes.end(), bytes, bytes + count);
  t.events.push_back(e);
}

// The length is written afresh from count in its shortest form, whatever form it had in the file.
// An added F7 counts as a data byte, so it has to be in the length too.
void SmfReading::store_with_length(ReadTrack& t, int64_t tick, std::span<const uint8_t> head, const uint8_t* data,
                                   size_t count, bool add_f7) const {
  StoredEvent e;
  e.tick = tick;
  e.start = static_cast<uint32_t>(t.bytes.size());
  t.bytes.insert(t.bytes.end(), head.begin(), head.end());
  append_number(t.bytes, count + (add_f7 ? 1 : 0));
  t.bytes.insert(t.bytes.end(), data, data + count);
  if (add_f7) t.bytes.push_back(0xF7);
  e.length = static_cast<uint32_t>(t.bytes.size() - e.start);
  t.events.push_back(e);
}

void SmfReading::read() {
  size_t start = 0;
  size_t end = file_.size();
  // A RIFF "RMID" file carries the Standard MIDI File in its "data" chunk.
  auto tag = [&](size_t pos, const char* name) {
    return pos + 4 <= file_.size() && std::memcmp(file_.data() + pos, name, 4) == 0;
  };
  // If no "data" chunk turns up, start and end keep the whole file, and the header is searched for
  // there.
  if (tag(0, "RIFF") && tag(8, "RMID")) {
    for (size_t chunk = 12; chunk + CHUNK_HEADER_SIZE <= file_.size();) {
      // RIFF lengths have their lowest byte first, unlike those of the MIDI file inside.
      uint32_t length = static_cast<uint32_t>(file_[chunk + 4]) | static_cast<uint32_t>(file_[chunk + 5]) << 8 |
                        static_cast<uint32_t>(file_[chunk + 6]) << 16 | static_cast<uint32_t>(file_[chunk + 7]) << 24;
      size_t data = chunk + CHUNK_HEADER_SIZE;
      if (tag(chunk, "data")) {
        start = data;
        // A length beyond the end of the file is cut back to it; the sum is made in 64 bits so
        // that it cannot wrap.
        end = std::min<uint64_t>(file_.size(), static_cast<uint64_t>(data) + length);
        break;
      }
      // RIFF pads a chunk to an even length: 5 bytes of data in a chunk at 12 put the next one at
      // 12 + 8 + 5 + 1 = 26.
      chunk = data + length + (length & 1u);
    }
  }
  std::span<const uint8_t> region = file_.subspan(start, end - start);
  static constexpr uint8_t HEADER_TAG[] = {'M', 'T', 'h', 'd'};
  // A search, not a test at the first byte, so that a header behind other bytes is found. An empty
  // file ends up in the branch below as well.
  auto header = std::search(region.begin(), region.end(), std::begin(HEADER_TAG), std::end(HEADER_TAG));
  if (header == region.end()) {
    add(ProblemKind::not_midi, 0, NO_TRACK, NO_TICK, "no \"MThd\" header anywhere: this is not a Standard MIDI File",
        "");
    return;
  }
  has_header = true;
  size_t header_at = start + static_cast<size_t>(header - region.begin());
  if (start > 0) {
    add(ProblemKind::riff_wrapper, 0, NO_TRACK, NO_TICK,
        "the Standard MIDI File is wrapped in a RIFF file (.rmi), which many players and editors do not open",
        "the Standard MIDI File inside written alone");
  }
  if (header_at > start) {
    size_t junk = header_at - start;
    add(ProblemKind::header_not_at_start, start, NO_TRACK, NO_TICK,
        count_of(junk, "byte stands", "bytes stand") + " before the \"MThd\" header" +
            (junk == 128 ? " (a Macintosh file header)" : "") + "; most programs refuse such a file",
        "the bytes before the header dropped");
  }
  // Set after the problems above, which already give positions in the whole file.
  base_ = header_at;
  // Ends with the RIFF data chunk, so what follows it in the wrapper is not taken for MIDI chunks.
  smf_ = file_.subspan(header_at, end - header_at);
  read_header();
}

// Settles the header fields first, then reads the tracks, and last compares the two: the track
// count and the Type to write depend on what was really found.
void SmfReading::read_header() {
  // Zeroed, so the fields a short file lacks have a known value.
  uint8_t fields[SMF_HEADER_SIZE] = {};
  size_t have = std::min<size_t>(size(), SMF_HEADER_SIZE);
  std::memcpy(fields, smf_.data(), have);
  size_t first = SMF_HEADER_SIZE;
  if (have < SMF_HEADER_SIZE) {
    add(ProblemKind::file_too_short, have, NO_TRACK, NO_TICK,
        "the file ends inside its header, after " + std::to_string(have) + " of its 14 bytes",
        "the missing header fields written: Type 1, or 0 for one track, and 96 ticks per quarter note");
    if (have < 10) fields[9] = 1;
    // Replaces both bytes, even if the file still had the first, so that half a division is not
    // mixed with half of the default.
    if (have < 14) fields[12] = 0, fields[13] = DEFAULT_DIVISION;
  } else {
    uint32_t length = be32(4);
    if (length != SMF_HEADER_LENGTH) {
      std::string text = "the header chunk says it holds " + std::to_string(length) +
                         " bytes, where the format has 6; many readers "
                         "then miss the tracks";
      // A longer header is believed if its end is the file's end or a chunk tag. With a length of
      // 8, declared_end is 16: if "MTrk" stands there, reading starts at 16 and 2 bytes are
      // dropped; otherwise it starts right after the usual 14 bytes.
      uint64_t declared_end = CHUNK_HEADER_SIZE + static_cast<uint64_t>(length);
      if (length > SMF_HEADER_LENGTH && declared_end <= size() &&
          (declared_end == size() || is_chunk_tag(declared_end))) {
        first = declared_end;
        add(ProblemKind::header_length, 4, NO_TRACK, NO_TICK, text,
            "written with 6 bytes; the " + std::to_string(length - SMF_HEADER_LENGTH) + " bytes after them dropped");
      } else {
        add(ProblemKind::header_length, 4, NO_TRACK, NO_TICK, text, "written with 6 bytes");
      }
    }
  }
  format_ = static_cast<uint16_t>(fields[8] << 8 | fields[9]);
  track_word_ = static_cast<uint16_t>(fields[10] << 8 | fields[11]);
  division_ = static_cast<uint16_t>(fields[12] << 8 | fields[13]);
  if (format_ > 2) {
    // Taken before add, which puts the new entry at exactly this index.
    format_problem_ = found.size();
    add(ProblemKind::format, 8, NO_TRACK, NO_TICK,
        "the header says Type " + std::to_string(format_) + "; a Standard MIDI File is Type 0, 1 or 2", "");
  }
  if (division_ == 0) {
    add(ProblemKind::division, 12, NO_TRACK, NO_TICK, "the header gives 0 ticks per quarter note: no time can pass",
        "written as 96 ticks per quarter note");
    division_ = DEFAULT_DIVISION;
  } else if (division_ & 0x8000) {
    // The top bit marks SMPTE timing; the high byte is the frame rate as a negative number. 0xE728
    // has 0xE7, which is -25, so 25 frames a second, and 0x28, so 40 ticks a frame. The division
    // itself is kept.
    int rate = -static_cast<int8_t>(division_ >> 8);
    bool known = rate == 24 || rate == 25 || rate == 29 || rate == 30;
    add(ProblemKind::smpte_timing, 12, NO_TRACK, NO_TICK,
        "the timing is SMPTE: " + std::to_string(rate) + " frames a second" + (known ? "" : " (no video frame rate)") +
            ", " + std::to_string(division_ & 0xFF) + " ticks a frame, not ticks per quarter note",
        "");
  }
  read_chunks(first);

  const size_t count = tracks_.size();
  // The header's word is just compared; written() uses the number of tracks read.
  if (track_word_ != count) {
    add(ProblemKind::track_count, 10, NO_TRACK, NO_TICK,
        "the header says " + count_of(track_word_, "track", "tracks") + ", the file holds " + std::to_string(count),
        "the header's track count set to " + std::to_string(count));
  }
  // Has to come before the sort below, after which format_problem_ no longer points at its entry.
  // The Type chosen here is 0 for at most one track, so it does not lead to a merge.
  if (format_ > 2) {
    format_ = count > 1 ? 1 : 0;
    found[format_problem_].fix = "written as Type " + std::to_string(format_);
  }
  if (format_ == 0 && count > 1) {
    add(ProblemKind::type_0_tracks, 8, NO_TRACK, NO_TICK,
        "a Type 0 file holds one track, this one holds " + std::to_string(count),
        "the tracks merged into one, in time order");
  }
  if (count == 0) add(ProblemKind::no_tracks, first, NO_TRACK, NO_TICK, "the file holds no track: nothing to play", "");
  // In file order: a track's chunk length is named with the chunk, not after its events.
  std::stable_sort(found.begin(), found.end(),
                   [](const Found& a, const Found& b) { return a.problem.offset < b.problem.offset; });
}

// Goes from chunk to chunk until the bytes run out. Each pass either moves pos forward or returns,
// so a damaged file cannot hold it in the loop.
void SmfReading::read_chunks(size_t first) {
  size_t pos = first;
  while (pos < size()) {
    // The tag alone is not enough, since read_track reads the 4 length bytes as well. An "MTrk" in
    // the last few bytes falls through to the bytes that belong to no chunk.
    if (is_track_tag(pos) && pos + CHUNK_HEADER_SIZE <= size()) {
      pos = read_track(pos);
      continue;
    }
    if (is_chunk_tag(pos)) {
      // In 64 bits, so that a huge length cannot wrap round and look as if it fitted.
      uint64_t end = pos + CHUNK_HEADER_SIZE + static_cast<uint64_t>(be32(pos + 4));
      std::string tag(reinterpret_cast<const char*>(smf_.data() + pos), 4);
      // Looks for an End of Track, FF 2F 00, as the last bytes the chunk claims. The 11 is the
      // 8-byte chunk header and these 3 bytes, so the test does not read into the header.
      bool track_end =
          end <= size() && end >= pos + 11 && at(end - 3) == 0xFF && at(end - 2) == 0x2F && at(end - 1) == 0x00;
      // A tag that resembles "MTrk" is not proof enough; the chunk must also end as a track does.
      if (near_track_tag(pos) && track_end) {
        add(ProblemKind::chunk_type, pos, static_cast<int>(tracks_.size() + 1), NO_TICK,
            "a track chunk is tagged \"" + tag + "\" instead of \"MTrk\"; most readers stop there", "tagged \"MTrk\"");
        pos = read_track(pos);
        continue;
      }
      if (end <= size()) {
        add(ProblemKind::unknown_chunk, pos, NO_TRACK, NO_TICK,
            "a chunk of the unknown type \"" + tag + "\": players pass over it, but some readers refuse the file",
            "dropped");
        pos = end;
        continue;
      }
      add(ProblemKind::chunk_past_end, pos, NO_TRACK, NO_TICK,
          "a chunk of the unknown type \"" + tag + "\" says it holds " + std::to_string(be32(pos + 4)) +
              " bytes, more than the file has left",
          "dropped");
      // The chunk claims all that is left, so nothing after its tag is looked at.
      return;
    }
    // Bytes that belong to no chunk: the next track chunk, if there is one, follows them.
    static constexpr uint8_t TRACK_TAG[] = {'M', 'T', 'r', 'k'};
    // Starts one byte on, so that pos moves even if it stands on an "MTrk" without room for its
    // length. If no tag follows, next is the end and the loop stops.
    auto next = std::search(smf_.begin() + static_cast<std::ptrdiff_t>(pos) + 1, smf_.end(), std::begin(TRACK_TAG),
                            std::end(TRACK_TAG));
    size_t junk_end = static_cast<size_t>(next - smf_.begin());
    add(ProblemKind::bytes_outside_chunks, pos, NO_TRACK, NO_TICK,
        count_of(junk_end - pos, "byte", "bytes") + (next == smf_.end() ? " after the last chunk" : " between chunks") +
            " belong to no chunk",
        "dropped");
    pos = junk_end;
  }
}

// Reads one track chunk into a new entry of tracks_ and returns where the next chunk is to be
// looked for. It takes three steps: read events up to an end, decide on what follows an End of
// Track, then close what is still open and check the declared length.
size_t SmfReading::read_track(size_t chunk) {
  // The reference holds because no other track is added while this one is read.
  ReadTrack& t = tracks_.emplace_back();
  auto state = std::make_unique<TrackState>();
  TrackState& s = *state;
  s.number = static_cast<int>(tracks_.size());
  const size_t data = chunk + CHUNK_HEADER_SIZE;
  const uint32_t length = be32(chunk + 4);
  const uint64_t declared_end = data + static_cast<uint64_t>(length);
  const bool past_end = declared_end > size();
  // A length that ends at the file's end or at the next chunk is believed;
  // any other is not, and the track then ends with its End of Track.
  const bool trusted = !past_end && (declared_end == size() || is_chunk_tag(declared_end));
  // A length that is not believed does not bound the events: they may run to the end of the file,
  // and the checks in the loop find where the track stops.
  const size_t limit = trusted ? static_cast<size_t>(declared_end) : size();

  size_t pos = data;
  bool ended = false;
  int64_t end_tick = 0;
  bool cut = false;
  bool next_chunk_inside = false;
  // Events after an End of Track are kept only when they all read well.
  struct TailStart {
    // Sizes to cut the vectors back to if the events after the End of Track are given up.
    size_t pos = 0, events = 0, bytes = 0, found = 0;
    int64_t tick = 0;
    std::unique_ptr<TrackState> state;
  } tail;
  size_t tail_events = 0;
  while (pos < limit) {
    // Tested between events, so the same letters inside an event's data do not end the track.
    if (!trusted && pos > data && is_track_tag(pos)) break;
    if (ended) {
      // Without a believed length the first End of Track is the end, and what follows belongs to
      // read_chunks.
      if (!trusted) break;
      if (is_track_tag(pos)) {
        // The length ends on a chunk but spans a whole track in between. The track stops here, so
        // that the inner one is read as a track of its own.
        next_chunk_inside = true;
        break;
      }
      // Taken once, before the first event after the End of Track, so that going back undoes all
      // of them.
      if (!tail.state) {
        tail = {pos, t.events.size(), t.bytes.size(), found.size(), s.tick, std::make_unique<TrackState>(s)};
      }
    }
    const int64_t tick_before = s.tick;
    Step step = read_event(t, s, pos, limit);
    if (step.cut) {
      // read_event may have added the delta time before it found the event cut; that time must not
      // move the track's end.
      s.tick = tick_before;
      cut = true;
      break;
    }
    if (step.end_of_track) {
      // An End of Track among the later events moves the end too, if those events are kept.
      end_tick = std::max(end_tick, s.tick);
      ended = true;
    } else if (tail.state && step.kept) {
      ++tail_events;
    }
    pos = step.end;
  }
  if (tail.state) {
    bool unread = cut;
    // Looks only at problems found since the End of Track; earlier errors say nothing about these
    // bytes. A warning or a note among them does no harm.
    for (size_t i = tail.found; i < found.size(); ++i)
      if (found[i].problem.severity == Severity::error) unread = true;
    size_t tail_end = cut ? limit : pos;
    // One error gives up the whole tail, as does a tail in which nothing was stored, such as a
    // second End of Track alone.
    if (unread || tail_events == 0) {
      t.events.resize(tail.events);
      t.bytes.resize(tail.bytes);
      found.resize(tail.found);
      // Also brings back the tick and the sounding notes, so that dropped events neither move the
      // end nor leave notes to be ended.
      s = *tail.state;
      // The cut event is part of the dropped tail; left set, it would be reported a second time
      // below.
      cut = false;
      pos = tail_end;
      add(ProblemKind::bytes_after_end_of_track, tail.pos, s.number, tail.tick,
          count_of(tail_end - tail.pos, "byte follows", "bytes follow") +
              " the End of Track inside the track's chunk; readers differ on whether they play",
          "dropped: they hold no whole events");
    } else {
      add(ProblemKind::bytes_after_end_of_track, tail.pos, s.number, tail.tick,
          count_of(tail_events, "event follows", "events follow") +
              " the End of Track inside the track's chunk; some readers play them, others drop them",
          "kept, with the End of Track moved after them");
    }
  }
  // Before end_notes, which may store note offs: close_sysex needs the open message to be the last
  // one stored.
  if (s.sysex_open) close_sysex(t, s);
  if (cut) {
    bool chunk_end = limit == declared_end && limit < size();
    add(ProblemKind::event_cut, pos, s.number, s.tick,
        chunk_end ? "the track's last event runs past the end of its chunk" : "the file ends inside an event",
        "the cut event dropped");
    // The cut event's bytes count as the track's, so reading does not start again in the middle of
    // them.
    pos = limit;
  }
  if (!ended) {
    add(ProblemKind::missing_end_of_track, pos, s.number, s.tick,
        "the track has no End of Track: readers may stop, or read on into the next chunk",
        "End of Track added at tick " + std::to_string(s.tick));
  }
  // After the tail is settled, since s.tick and the notes still sounding depend on whether it was
  // kept.
  end_notes(t, s);
  t.end_tick = std::max(end_tick, s.tick);  // an End of Track never lies after the events read

  size_t real_end = pos;
  // The declared length was believed and no other track lies inside it, so there is nothing to
  // correct.
  if (trusted && !next_chunk_inside) return static_cast<size_t>(declared_end);
  // Say a chunk at 14 claims 100 bytes, which end at 122 where no chunk starts, and its End of
  // Track ends at 62. Then data is 22, the events take 40 bytes, the length is reported, and the
  // next chunk is looked for at 62.
  if (real_end != declared_end) {
    std::string says = "the track's chunk says it holds " + count_of(length, "byte", "bytes");
    std::string fix = "the chunk's length set to that of its events";
    if (past_end) {
      add(ProblemKind::chunk_past_end, chunk + 4, s.number, NO_TICK,
          says + ", but the file ends after " + std::to_string(size() - data) + " of them", fix);
    } else {
      add(ProblemKind::chunk_length, chunk + 4, s.number, NO_TICK,
          says + ", but its events end after " + std::to_string(real_end - data), fix);
    }
  }
  return real_end;
}

// Called before anything is stored after the open message, so the last stored event is that
// message.
void SmfReading::close_sysex(ReadTrack& t, TrackState& s) {
  s.sysex_open = false;
  add(ProblemKind::sysex_unterminated, s.sysex_open_offset, s.number, t.events.back().tick,
      "a system exclusive message does not end with F7", "F7 added at its end");
  // The message is the last one stored: it is written again with its F7.
  StoredEvent e = t.events.back();
  // Adding the F7 can lengthen the length field as well: 127 data bytes have the length 0x7F, 128
  // have 0x81 0x00. So the event is taken off and built anew from the file's bytes.
  t.events.pop_back();
  t.bytes.resize(e.start);
  const uint8_t head[1] = {0xF0};
  store_with_length(t, e.tick, head, smf_.data() + s.sysex_open_data, s.sysex_open_length, true);
}

void SmfReading::end_notes(ReadTrack& t, TrackState& s) {
  for (int slot = 0; slot < NOTE_SLOTS; ++slot) {
    if (s.sounding[slot] == 0) continue;
    // Undoes the slot number: 188 is channel 1, note 60, and the text shows it as channel 2
    // because people count from 1.
    int channel = slot / 128;
    int note = slot % 128;
    std::string text = "note " + std::to_string(note) + " on channel " + std::to_string(channel + 1) +
                       " starts at tick " + std::to_string(s.started_tick[slot]) + " and is never ended";
    std::string fix;
    if (options_.end_notes) {
      fix = "ended at the track's end, tick " + std::to_string(s.tick);
      uint8_t off[3] = {static_cast<uint8_t>(0x80 | channel), static_cast<uint8_t>(note), 0};
      // One note off for each start that is still open. They come last at the track's last tick,
      // so the stored events stay in time order.
      for (int k = 0; k < s.sounding[slot]; ++k) store(t, s.tick, off, 3);
    }
    add(ProblemKind::stuck_note, s.started_at[slot], s.number, s.started_tick[slot], text, fix);
  }
}

Step SmfReading::read_event(ReadTrack& t, TrackState& s, size_t pos, size_t limit) {
  const size_t event = pos;
  Number delta = read_number(pos, limit);
  if (!delta.complete) return {limit, true};
  uint64_t ticks = delta.value;
  if (delta.length > NUMBER_MAX_BYTES) {
    // Five bytes 80 80 80 80 60 are still 96 and are kept; a value that 4 bytes cannot hold counts
    // as 0.
    bool fits = delta.value <= LARGEST_NUMBER;
    add(ProblemKind::number_too_long, event, s.number, s.tick,
        "a delta time of " + std::to_string(delta.length) +
            " bytes, where the format allows 4; readers differ on its value",
        fits ? "written in 4 bytes" : "the event keeps the time of the event before it");
    if (!fits) ticks = 0;
  }
  pos += delta.length;
  if (pos >= limit) return {limit, true};
  const uint8_t b = at(pos);
  // Anything but an F7 packet ends the open message. It is closed now, while it is still the last
  // event stored.
  if (s.sysex_open && b != 0xF7) close_sysex(t, s);
  s.tick += static_cast<int64_t>(ticks);
  if (b == 0xFF) return read_meta(t, s, pos, limit);
  if (b == 0xF0 || b == 0xF7) return read_sysex(t, s, pos, limit);
  if (b >= 0xF1) {
    size_t end = pos + 1;
    // Stops at a byte of 0x80 or more, which is left for the next event, so a message short of
    // data takes nothing that is not its own.
    for (int k = 0; k < system_data_bytes(b) && end < limit && at(end) < 0x80; ++k) ++end;
    add(ProblemKind::system_message_in_file, pos, s.number, s.tick,
        std::string("a ") + system_message_name(b) + " message (" + hex_byte(b) +
            "), which belongs on a MIDI cable, not in a file; readers read it differently",
        "dropped");
    // s.status is left alone, so that data bytes after the dropped message can still be read under
    // it.
    s.last = LastEvent::system;
    return {end};
  }
  if (b >= 0x80) {
    s.status = b;
    s.last = LastEvent::channel;
    return read_channel(t, s, event, pos + 1, b, limit);
  }
  // A data byte where a status is due: running status.
  if (s.status == 0) {
    // Two bytes are given up because the length of a message without a status cannot be known;
    // both have to lie before the limit.
    if (pos + 2 > limit) return {limit, true};
    add(ProblemKind::running_status_without_status, pos, s.number, s.tick,
        "a data byte (" + hex_byte(b) + ") where a status byte is due, with no status before it in the track",
        "dropped, with the byte after it");
    return {pos + 2};
  }
  if (s.last == LastEvent::meta) {
    add(ProblemKind::running_status_after_meta, pos, s.number, s.tick,
        "running status goes on across a meta event; some readers lose the status there",
        "the status byte written out");
  } else if (s.last == LastEvent::sysex || s.last == LastEvent::system) {
    add(ProblemKind::running_status_after_sysex, pos, s.number, s.tick,
        "running status goes on across a system message, which ends it; readers read the bytes differently",
        "read under the status before it, written out");
  }
  // Set back to channel, so one crossing is reported once and not for each message that follows
  // under the same status.
  s.last = LastEvent::channel;
  // Here the byte at pos is already the first data byte, so pos is passed, not pos + 1.
  return read_channel(t, s, event, pos, s.status, limit);
}

// Checks and stores one channel message, and keeps count of sounding notes. event is where its
// delta time starts and is used to report notes; data is where its data bytes start.
Step SmfReading::read_channel(ReadTrack& t, TrackState& s, size_t event, size_t data, uint8_t status, size_t limit) {
  const int count = data_byte_count(status);
  if (data + static_cast<size_t>(count) > limit) return {limit, true};
  uint8_t message[3] = {status, 0, 0};
  bool dropped = false;
  for (int i = 0; i < count; ++i) {
    uint8_t d = at(data + static_cast<size_t>(i));
    // 90 3C C0 becomes a note on with velocity 127, but 90 C0 40 is dropped, since its note is
    // unknown. The loop goes on after such a byte, so each wrong byte of the message is reported.
    if (d >= 0x80) {
      bool names = names_something(status, i);
      add(ProblemKind::data_byte_high, data + static_cast<size_t>(i), s.number, s.tick,
          std::string("a ") + channel_message_name(status) + " holds the byte " + hex_byte(d) +
              " where a data byte (0 to 127) is due; readers read it differently",
          names ? "the event dropped: what it names cannot be known" : "read as 127, the largest value");
      dropped = dropped || names;
      d = 0x7F;
    }
    message[i + 1] = d;
  }
  Step step{data + static_cast<size_t>(count)};
  // Returns before the notes are counted: a dropped note on must not look like a sounding note.
  if (dropped) return step;
  const uint8_t type = status & 0xF0;
  const int slot = (status & 0x0F) * 128 + message[1];
  // A note on with velocity 0 is a note off by the MIDI standard, so it goes to the branch below.
  if (type == 0x90 && message[2] > 0) {
    // Stops at the largest count instead of wrapping to 0, which would make the note look ended.
    if (s.sounding[slot] < UINT16_MAX) ++s.sounding[slot];
    s.started_at[slot] = event;
    s.started_tick[slot] = s.tick;
  } else if (type == 0x80 || type == 0x90) {
    if (s.sounding[slot] > 0) {
      --s.sounding[slot];
    } else {
      // The note off is stored all the same; it is reported as a note and has no fix.
      add(ProblemKind::orphan_note_off, event, s.number, s.tick,
          "a note off for note " + std::to_string(message[1]) + " on channel " + std::to_string((status & 0x0F) + 1) +
              ", which is not sounding",
          "");
    }
  }
  // The status byte is always stored, so the written file does not rely on running status.
  store(t, s.tick, message, static_cast<size_t>(count) + 1);
  step.kept = true;
  return step;
}

// Reads type, length and data, and drops a meta event whose value cannot be made out. An End of
// Track is not stored: append_track writes one for each track.
Step SmfReading::read_meta(ReadTrack& t, TrackState& s, size_t pos, size_t limit) {
  if (pos + 1 >= limit) return {limit, true};
  const uint8_t type = at(pos + 1);
  Number length = read_number(pos + 2, limit);
  if (!length.complete) return {limit, true};
  const size_t data = pos + 2 + length.length;
  s.last = LastEvent::meta;
  if (type == META_END_OF_TRACK) {
    // Its data bytes, if its length claims any, are not read: the track ends here.
    if (length.value != 0 || length.length != 1) {
      add(ProblemKind::meta_length, pos, s.number, s.tick,
          "an End of Track says it holds " + std::to_string(length.value) + " bytes, where the format has 0",
          "written with a length of 0");
    }
    return {data, false, true};
  }
  // Written as a subtraction, since adding a huge length to data could wrap; data is at most limit
  // here.
  if (length.value > limit - data) return {limit, true};
  if (length.length > NUMBER_MAX_BYTES) {
    add(ProblemKind::number_too_long, pos + 2, s.number, s.tick,
        "a meta event's length takes " + std::to_string(length.length) + " bytes, where the format allows 4",
        "written in 4 bytes");
  }
  const size_t end = data + static_cast<size_t>(length.value);
  size_t kept = static_cast<size_t>(length.value);
  const int wanted = meta_length_of(type);
  // A sequence number, type 0x00, may have 0 or 2 bytes, so meta_length_of cannot give it a single
  // length and it is tested here.
  const bool wrong_length = (wanted >= 0 && length.value != static_cast<uint64_t>(wanted)) ||
                            (type == 0x00 && length.value != 0 && length.value != 2);
  if (wrong_length) {
    // The 2 is for the sequence number, the one type that gets here without a length of its own. A
    // tempo of 4 bytes keeps its first 3; a tempo of 2 is dropped.
    const size_t need = wanted >= 0 ? static_cast<size_t>(wanted) : 2;
    bool longer = length.value > need;
    add(ProblemKind::meta_length, pos, s.number, s.tick,
        std::string("a ") + meta_name(type) + " of " + count_of(length.value, "byte", "bytes") +
            ", where the format has " + std::to_string(need) + "; readers read it differently",
        longer ? "cut to its first " + std::to_string(need) + " bytes" : "dropped: its value cannot be known");
    if (!longer) return {end};
    kept = need;
  }
  // From here on a type with a fixed length has at least that many bytes, so the checks below can
  // read them all.
  const uint8_t* d = smf_.data() + data;
  if (type == 0x59) {
    // The byte is signed: 0xFD is -3, three flats.
    int sharps = static_cast<int8_t>(d[0]);
    if (sharps < -7 || sharps > 7 || d[1] > 1) {
      add(ProblemKind::meta_value, pos, s.number, s.tick,
          "a key signature of " + std::to_string(sharps) + " sharps (or flats, below 0) in mode " +
              std::to_string(d[1]) + ": no key has it, and some readers refuse it",
          "dropped");
      return {end};
    }
  } else if (type == 0x54) {
    // The hour is in the low 5 bits and the frame rate in those above, so they are masked off:
    // 0x61 is hour 1.
    if ((d[0] & 0x1F) > 23 || d[1] > 59 || d[2] > 59 || d[3] > 29 || d[4] > 99) {
      add(ProblemKind::meta_value, pos, s.number, s.tick,
          "an SMPTE offset of " + std::to_string(d[0] & 0x1F) + ":" + std::to_string(d[1]) + ":" +
              std::to_string(d[2]) + " frame " + std::to_string(d[3]) + "." + std::to_string(d[4]) +
              " is no time, and some readers refuse it",
          "dropped");
      return {end};
    }
  }
  const uint8_t head[2] = {0xFF, type};
  store_with_length(t, s.tick, head, d, kept, false);
  return {end, false, false, true};
}

// Handles a message that starts with F0 and a packet that starts with F7. Both are stored with the
// byte they began with, and a message without its final F7 is left open for the next event to
// decide.
Step SmfReading::read_sysex(ReadTrack& t, TrackState& s, size_t pos, size_t limit) {
  const uint8_t kind = at(pos);
  Number length = read_number(pos + 1, limit);
  if (!length.complete) return {limit, true};
  const size_t data = pos + 1 + length.length;
  if (length.value > limit - data) return {limit, true};
  if (length.length > NUMBER_MAX_BYTES) {
    add(ProblemKind::number_too_long, pos + 1, s.number, s.tick,
        "a system exclusive length takes " + std::to_string(length.length) + " bytes, where the format allows 4",
        "written in 4 bytes");
  }
  s.last = LastEvent::sysex;
  const size_t count = static_cast<size_t>(length.value);
  const size_t end = data + count;
  for (size_t i = 0; i < count; ++i) {
    uint8_t d = at(data + i);
    // F7 is allowed as the very last byte, where it ends the message. Anywhere else a byte of 0x80
    // or more makes the whole message be dropped, and its end is still known from the length.
    if (d >= 0x80 && !(d == 0xF7 && i + 1 == count)) {
      add(ProblemKind::data_byte_high, data + i, s.number, s.tick,
          "a system exclusive message holds the byte " + hex_byte(d) +
              " where only data bytes (0 to 127) belong; readers read it differently",
          "the message dropped");
      return {end};
    }
  }
  const uint8_t head[1] = {kind};
  store_with_length(t, s.tick, head, smf_.data() + data, count, false);
  // With no data, the byte before end would be the length, so count is tested first.
  bool terminated = count > 0 && at(end - 1) == 0xF7;
  if (kind == 0xF0 || s.sysex_open) {
    // An open message waits: an F7 packet next means that it was sent in parts and needs no F7
    // added; anything else, or the track's end, makes close_sysex add one.
    s.sysex_open = !terminated;
    if (kind == 0xF0) {
      s.sysex_open_offset = pos;
      s.sysex_open_data = data;
      s.sysex_open_length = static_cast<uint32_t>(count);
    } else {
      s.sysex_open = false;  // a continuation packet: its message goes on in packets of its own
    }
  }
  return {end, false, false, true};
}

// Warnings and notes alone do not cause a rewrite, even if a fix was noted for them. Stuck notes
// do so when the options ask for them to be ended.
bool SmfReading::needs_rewrite() const {
  for (const Found& f : found) {
    if (f.problem.severity == Severity::error) return true;
    if (f.problem.kind == ProblemKind::stuck_note && options_.end_notes) return true;
  }
  return false;
}

// Expects the events in tick order, as delta times cannot be negative. Events at 0, 96 and 96 with
// the end at 192 get the delta times 0, 96, 0 and, for the End of Track, 96.
void append_track(std::vector<uint8_t>& out, const std::vector<std::pair<int64_t, std::span<const uint8_t>>>& events,
                  int64_t end_tick) {
  std::vector<uint8_t> data;
  int64_t tick = 0;
  for (const auto& [event_tick, bytes] : events) {
    append_number(data, static_cast<uint64_t>(event_tick - tick));
    data.insert(data.end(), bytes.begin(), bytes.end());
    tick = event_tick;
  }
  append_number(data, static_cast<uint64_t>(std::max<int64_t>(end_tick - tick, 0)));
  data.insert(data.end(), {0xFF, 0x2F, 0x00});
  out.insert(out.end(), {'M', 'T', 'r', 'k'});
  // The track is built in data first because its length stands before it and is known only now.
  append_be(out, static_cast<uint32_t>(data.size()), 4);
  out.insert(out.end(), data.begin(), data.end());
}

// Writes a plain 6-byte header and then the tracks from what read() stored. Unknown chunks and
// stray bytes are left out because they were never stored.
std::vector<uint8_t> SmfReading::written() const {
  std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6};
  // Merging concerns Type 0 alone; the tracks of Types 1 and 2 are written one by one.
  const bool merge = format_ == 0 && tracks_.size() > 1;
  append_be(out, format_, 2);
  append_be(out, static_cast<uint32_t>(merge ? 1 : tracks_.size()), 2);
  append_be(out, division_, 2);
  using Events = std::vector<std::pair<int64_t, std::span<const uint8_t>>>;
  // The spans point into the tracks' own bytes, which do not change while the file is written.
  auto events_of = [](const ReadTrack& t, Events& events) {
    for (const StoredEvent& e : t.events)
      events.emplace_back(e.tick, std::span<const uint8_t>(t.bytes.data() + e.start, e.length));
  };
  if (merge) {
    // Every track's events in time order; at equal times the earlier track first.
    Events events;
    int64_t end_tick = 0;
    for (const ReadTrack& t : tracks_) {
      events_of(t, events);
      // The merged track gets one End of Track, at the latest end of them all.
      end_tick = std::max(end_tick, t.end_tick);
    }
    // Must be a stable sort: at equal ticks another one could swap a note off with the note on
    // that follows it.
    std::stable_sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    append_track(out, events, end_tick);
    return out;
  }
  for (const ReadTrack& t : tracks_) {
    Events events;
    events_of(t, events);
    append_track(out, events, t.end_tick);
  }
  return out;
}

}  // namespace

bool CheckResult::has_error() const {
  return std::any_of(problems.begin(), problems.end(), [](const Problem& p) { return p.severity == Severity::error; });
}

// Default options do here: end_notes changes the fix and the stored events, not which problems are
// found.
CheckResult check_smf(std::span<const uint8_t> bytes) {
  SmfReading reading(bytes, {});
  reading.read();
  CheckResult result;
  for (Found& f : reading.found) result.problems.push_back(std::move(f.problem));
  return result;
}

RepairResult repair_smf(std::span<const uint8_t> bytes, const RepairOptions& options) {
  SmfReading reading(bytes, options);
  reading.read();
  RepairResult result;
  // Without a header nothing was read, so the result goes back as it was made, with no bytes and
  // no fixes.
  if (!reading.has_header) return result;
  result.repaired = true;
  if (!reading.needs_rewrite()) {
    // No fixes are listed here, since none were carried out: a file with mere warnings comes back
    // byte for byte.
    result.bytes.assign(bytes.begin(), bytes.end());
    return result;
  }
  result.bytes = reading.written();
  for (Found& f : reading.found) {
    // An empty fix means that the problem stays in the written file, such as SMPTE timing or an
    // unmatched note off.
    if (f.fix.empty()) continue;
    // The problem's kind, place and tick stay; its text now says what was done.
    f.problem.text = std::move(f.fix);
    result.fixes.push_back(std::move(f.problem));
  }
  return result;
}

// Gives each kind the spelling of its enumerator. The switch has no default, so a compiler can
// warn when a new kind is left out; a value outside the enum gives an empty string.
const char* problem_kind_name(ProblemKind kind) {
  switch (kind) {
    case ProblemKind::not_midi:
      return "not_midi";
    case ProblemKind::file_too_short:
      return "file_too_short";
    case ProblemKind::riff_wrapper:
      return "riff_wrapper";
    case ProblemKind::header_not_at_start:
      return "header_not_at_start";
    case ProblemKind::header_length:
      return "header_length";
    case ProblemKind::format:
      return "format";
    case ProblemKind::division:
      return "division";
    case ProblemKind::track_count:
      return "track_count";
    case ProblemKind::type_0_tracks:
      return "type_0_tracks";
    case ProblemKind::no_tracks:
      return "no_tracks";
    case ProblemKind::chunk_type:
      return "chunk_type";
    case ProblemKind::chunk_past_end:
      return "chunk_past_end";
    case ProblemKind::chunk_length:
      return "chunk_length";
    case ProblemKind::unknown_chunk:
      return "unknown_chunk";
    case ProblemKind::bytes_outside_chunks:
      return "bytes_outside_chunks";
    case ProblemKind::missing_end_of_track:
      return "missing_end_of_track";
    case ProblemKind::bytes_after_end_of_track:
      return "bytes_after_end_of_track";
    case ProblemKind::event_cut:
      return "event_cut";
    case ProblemKind::data_byte_high:
      return "data_byte_high";
    case ProblemKind::running_status_without_status:
      return "running_status_without_status";
    case ProblemKind::running_status_after_meta:
      return "running_status_after_meta";
    case ProblemKind::running_status_after_sysex:
      return "running_status_after_sysex";
    case ProblemKind::system_message_in_file:
      return "system_message_in_file";
    case ProblemKind::sysex_unterminated:
      return "sysex_unterminated";
    case ProblemKind::number_too_long:
      return "number_too_long";
    case ProblemKind::meta_length:
      return "meta_length";
    case ProblemKind::meta_value:
      return "meta_value";
    case ProblemKind::stuck_note:
      return "stuck_note";
    case ProblemKind::orphan_note_off:
      return "orphan_note_off";
    case ProblemKind::smpte_timing:
      return "smpte_timing";
  }
  return "";
}

const char* severity_name(Severity severity) {
  switch (severity) {
    case Severity::error:
      return "error";
    case Severity::warning:
      return "warning";
    case Severity::note:
      return "note";
  }
  return "";
}
