/*
 * Collects chunks in memory and turns them into file bytes only when bytes() is called. The named
 * event methods assemble a message and hand it to event(), which puts the delta time in front and
 * appends both to the chunk added last. Meta and system exclusive events also get a length counted
 * from their data. Counts and lengths that were not set by hand are worked out in bytes(), so
 * chunks can grow until then.
 */
#include "smf/smf_builder.h"

#include <stdexcept>

namespace {

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

void put_be32(Bytes& out, uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void put_be16(Bytes& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value >> 8));
  out.push_back(static_cast<uint8_t>(value));
}

void append(Bytes& out, const Bytes& more) { out.insert(out.end(), more.begin(), more.end()); }

// The mask keeps a channel above 15 from changing the message kind: 0x90 with channel 17 gives
// 0x91.
uint8_t status(uint8_t kind, uint8_t channel) { return static_cast<uint8_t>(kind | (channel & 0x0F)); }

}  // namespace

Bytes hex_bytes(std::string_view hex) {
  Bytes out;
  // The first digit of a pair waits here; -1 means none is waiting, since 0 is a valid digit.
  int high = -1;
  for (char c : hex) {
    // Blanks are dropped before pairing, so they may even split a pair: "9 0" gives the one byte
    // 0x90.
    if (c == ' ' || c == '\t' || c == '\n') continue;
    int digit = hex_digit(c);
    if (digit < 0) throw std::invalid_argument("not a hexadecimal digit in \"" + std::string(hex) + "\"");
    if (high < 0) {
      high = digit;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  if (high >= 0) throw std::invalid_argument("odd number of hexadecimal digits in \"" + std::string(hex) + "\"");
  return out;
}

// Splits the value into 7-bit groups, lowest first, then writes them in reverse. 500 is 3 * 128 +
// 116, so the groups are 74 03 and the result is 83 74. The loop runs at least once, so 0 still
// gives one byte.
Bytes vlq_bytes(uint32_t value) {
  Bytes groups;
  do {
    groups.push_back(static_cast<uint8_t>(value & 0x7F));
    value >>= 7;
  } while (value != 0);
  Bytes out;
  // The high bit tells a reader that more bytes follow; groups[0] goes out last and stays without
  // it.
  for (size_t i = groups.size(); i-- > 0;) out.push_back(static_cast<uint8_t>(groups[i] | (i > 0 ? 0x80 : 0)));
  return out;
}

SmfBuilder::SmfBuilder(uint16_t format, uint16_t division) : format_(format), division_(division) {}

SmfBuilder& SmfBuilder::track_count(uint16_t count) {
  // A separate flag lets a count of 0 be written on purpose.
  track_count_set_ = true;
  track_count_ = count;
  return *this;
}

SmfBuilder& SmfBuilder::header_length(uint32_t length) {
  header_length_ = length;
  return *this;
}

SmfBuilder& SmfBuilder::track(std::string_view chunk_type) {
  chunks_.push_back(Chunk{std::string(chunk_type.substr(0, 4)), {}, false, 0});
  // The type field must fill exactly four bytes or the length after it would shift: "AB" gets two
  // blanks.
  chunks_.back().type.resize(4, ' ');
  return *this;
}

SmfBuilder& SmfBuilder::chunk_length(uint32_t length) {
  current().length_set = true;
  current().length = length;
  return *this;
}

// Data added before any track() call starts an MTrk chunk by itself. The reference holds only
// until the next chunk is added, which may move the vector's elements.
SmfBuilder::Chunk& SmfBuilder::current() {
  if (chunks_.empty()) track();
  return chunks_.back();
}

// The text is decoded first, so a bad digit throws before the chunk is changed.
SmfBuilder& SmfBuilder::event(uint32_t delta, std::string_view hex) { return event(delta, hex_bytes(hex)); }

SmfBuilder& SmfBuilder::event(uint32_t delta, const Bytes& bytes) {
  append(current().data, vlq_bytes(delta));
  append(current().data, bytes);
  return *this;
}

SmfBuilder& SmfBuilder::raw(std::string_view hex) { return raw(hex_bytes(hex)); }

SmfBuilder& SmfBuilder::raw(const Bytes& bytes) {
  append(current().data, bytes);
  return *this;
}

SmfBuilder& SmfBuilder::note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
  return event(delta, Bytes{status(0x90, channel), note, velocity});
}

SmfBuilder& SmfBuilder::note_off(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity) {
  return event(delta, Bytes{status(0x80, channel), note, velocity});
}

SmfBuilder& SmfBuilder::key_pressure(uint32_t delta, uint8_t channel, uint8_t note, uint8_t pressure) {
  return event(delta, Bytes{status(0xA0, channel), note, pressure});
}

SmfBuilder& SmfBuilder::control(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value) {
  return event(delta, Bytes{status(0xB0, channel), controller, value});
}

SmfBuilder& SmfBuilder::program(uint32_t delta, uint8_t channel, uint8_t program) {
  return event(delta, Bytes{status(0xC0, channel), program});
}

SmfBuilder& SmfBuilder::channel_pressure(uint32_t delta, uint8_t channel, uint8_t pressure) {
  return event(delta, Bytes{status(0xD0, channel), pressure});
}

SmfBuilder& SmfBuilder::pitch_wheel(uint32_t delta, uint8_t channel, uint8_t low, uint8_t high) {
  return event(delta, Bytes{status(0xE0, channel), low, high});
}

SmfBuilder& SmfBuilder::meta(uint32_t delta, uint8_t type, const Bytes& data) {
  Bytes bytes{0xFF, type};
  append(bytes, vlq_bytes(static_cast<uint32_t>(data.size())));
  append(bytes, data);
  return event(delta, bytes);
}

SmfBuilder& SmfBuilder::text(uint32_t delta, uint8_t type, std::string_view text) {
  return meta(delta, type, Bytes(text.begin(), text.end()));
}

// The value is written as 24 bits, high byte first: 500000 becomes 07 A1 20. Bits above those are
// dropped.
SmfBuilder& SmfBuilder::tempo(uint32_t delta, uint32_t microseconds_per_quarter) {
  return meta(
      delta, 0x51,
      Bytes{static_cast<uint8_t>(microseconds_per_quarter >> 16), static_cast<uint8_t>(microseconds_per_quarter >> 8),
            static_cast<uint8_t>(microseconds_per_quarter)});
}

SmfBuilder& SmfBuilder::time_signature(uint32_t delta, uint8_t numerator, uint8_t denominator_power, uint8_t clocks,
                                       uint8_t thirty_seconds) {
  return meta(delta, 0x58, Bytes{numerator, denominator_power, clocks, thirty_seconds});
}

// Flats are negative and go out in two's complement: -3 is written as FD.
SmfBuilder& SmfBuilder::key_signature(uint32_t delta, int8_t sharps_flats, bool minor) {
  return meta(delta, 0x59, Bytes{static_cast<uint8_t>(sharps_flats), static_cast<uint8_t>(minor ? 1 : 0)});
}

// Writes the event but does not close the chunk: later events still land in it until track() is
// called.
SmfBuilder& SmfBuilder::end_of_track(uint32_t delta) { return meta(delta, 0x2F, {}); }

SmfBuilder& SmfBuilder::sysex(uint32_t delta, const Bytes& data) {
  Bytes bytes{0xF0};
  append(bytes, vlq_bytes(static_cast<uint32_t>(data.size())));
  append(bytes, data);
  return event(delta, bytes);
}

SmfBuilder& SmfBuilder::trailing(const Bytes& bytes) {
  append(trailing_, bytes);
  return *this;
}

Bytes SmfBuilder::bytes() const {
  Bytes out{'M', 'T', 'h', 'd'};
  // Changes the length field only; the six bytes of header fields follow whatever it says.
  put_be32(out, header_length_);
  put_be16(out, format_);
  put_be16(out, track_count_set_ ? track_count_ : static_cast<uint16_t>(chunks_.size()));
  put_be16(out, division_);
  for (const Chunk& chunk : chunks_) {
    out.insert(out.end(), chunk.type.begin(), chunk.type.end());
    // A length set by hand changes this field alone; all the data is still written after it.
    put_be32(out, chunk.length_set ? chunk.length : static_cast<uint32_t>(chunk.data.size()));
    append(out, chunk.data);
  }
  append(out, trailing_);
  return out;
}

std::string SmfBuilder::str() const {
  Bytes b = bytes();
  return std::string(b.begin(), b.end());
}
