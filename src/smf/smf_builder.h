// Builds Standard MIDI Files from a readable list of events: for the test
// fixtures and the demonstration files. Nothing here is used while a file is
// read, so it builds in ordinary containers.
//
//   SmfBuilder(1, 96)
//       .track().tempo(0, 500000).time_signature(0, 4, 2).end_of_track()
//       .track().note_on(0, 0, 60, 64).event(96, "3C 00").end_of_track(0)
//       .bytes();
//
// Channels are 0 to 15, as in the status byte. `event` and `raw` write bytes
// as given, so running status, wrong lengths and any other malformed data are
// written exactly where a test needs them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// "90 3C 40" or "903C40": pairs of hexadecimal digits, blanks ignored.
Bytes hex_bytes(std::string_view hex);
// A variable-length quantity, 1 to 5 bytes (values above 28 bits take five).
Bytes vlq_bytes(uint32_t value);

class SmfBuilder {
 public:
  explicit SmfBuilder(uint16_t format = 1, uint16_t division = 96);

  // Header fields as written; by default the track count is the number of tracks added.
  SmfBuilder& track_count(uint16_t count);
  SmfBuilder& header_length(uint32_t length);

  // Starts a track chunk; the length field is the data's unless chunk_length sets one.
  SmfBuilder& track(std::string_view chunk_type = "MTrk");
  SmfBuilder& chunk_length(uint32_t length);

  // A delta time and the bytes after it, as given.
  SmfBuilder& event(uint32_t delta, std::string_view hex);
  SmfBuilder& event(uint32_t delta, const Bytes& bytes);
  // Bytes as given, with no delta time.
  SmfBuilder& raw(std::string_view hex);
  SmfBuilder& raw(const Bytes& bytes);

  SmfBuilder& note_on(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity);
  SmfBuilder& note_off(uint32_t delta, uint8_t channel, uint8_t note, uint8_t velocity = 0);
  SmfBuilder& key_pressure(uint32_t delta, uint8_t channel, uint8_t note, uint8_t pressure);
  SmfBuilder& control(uint32_t delta, uint8_t channel, uint8_t controller, uint8_t value);
  SmfBuilder& program(uint32_t delta, uint8_t channel, uint8_t program);
  SmfBuilder& channel_pressure(uint32_t delta, uint8_t channel, uint8_t pressure);
  SmfBuilder& pitch_wheel(uint32_t delta, uint8_t channel, uint8_t low, uint8_t high);

  // Meta events: FF, type, length, data.
  SmfBuilder& meta(uint32_t delta, uint8_t type, const Bytes& data);
  SmfBuilder& text(uint32_t delta, uint8_t type, std::string_view text);
  SmfBuilder& tempo(uint32_t delta, uint32_t microseconds_per_quarter);
  SmfBuilder& time_signature(uint32_t delta, uint8_t numerator, uint8_t denominator_power, uint8_t clocks = 24,
                             uint8_t thirty_seconds = 8);
  SmfBuilder& key_signature(uint32_t delta, int8_t sharps_flats, bool minor);
  SmfBuilder& end_of_track(uint32_t delta = 0);
  // A system exclusive message: F0, length, data (the data carries its own F7).
  SmfBuilder& sysex(uint32_t delta, const Bytes& data);

  // Bytes after the last chunk.
  SmfBuilder& trailing(const Bytes& bytes);

  Bytes bytes() const;
  std::string str() const;

 private:
  struct Chunk {
    std::string type;
    Bytes data;
    bool length_set = false;
    uint32_t length = 0;
  };
  Chunk& current();

  uint16_t format_;
  uint16_t division_;
  bool track_count_set_ = false;
  uint16_t track_count_ = 0;
  uint32_t header_length_ = 6;
  std::vector<Chunk> chunks_;
  Bytes trailing_;
};
