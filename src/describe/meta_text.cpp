#include "describe/meta_text.h"

#include "describe/smf_records.h"

namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int SIGNIFICAND_BITS = 40;
constexpr int16_t TEMPO_LIMIT = 32767;
constexpr int32_t SHORTEST_TEMPO_MICROSECONDS = 1832;  // 60 000 000 / 1832 rounds to 32751

// A binary floating-point value with a 40-bit significand: significand × 2^exponent.
struct Real40 {
  uint64_t significand;
  int exponent;
};

int bit_length(Wide v) {
  int n = 0;
  while (v != 0) {
    v >>= 1;
    ++n;
  }
  return n;
}

// Rounds numerator / denominator (both above 0) to the nearest value with a
// 40-bit significand, halves to the even significand.
Real40 round_quotient(Wide numerator, Wide denominator) {
  int shift = SIGNIFICAND_BITS - 1 - (bit_length(numerator) - bit_length(denominator));
  for (;;) {
    Wide scaled_num = shift >= 0 ? numerator << shift : numerator;
    Wide scaled_den = shift >= 0 ? denominator : denominator << -shift;
    Wide q = scaled_num / scaled_den;
    Wide r = scaled_num % scaled_den;
    if (q >= (Wide{1} << SIGNIFICAND_BITS)) {
      --shift;
      continue;
    }
    if (q < (Wide{1} << (SIGNIFICAND_BITS - 1))) {
      ++shift;
      continue;
    }
    if (2 * r > scaled_den || (2 * r == scaled_den && (q & 1) != 0)) ++q;
    if (q == (Wide{1} << SIGNIFICAND_BITS)) {
      q >>= 1;
      --shift;
    }
    return {static_cast<uint64_t>(q), -shift};
  }
}

// Rounds an exact product to a 40-bit significand, halves to even.
Real40 round_product(Wide value, int exponent) {
  int excess = bit_length(value) - SIGNIFICAND_BITS;
  if (excess <= 0) return {static_cast<uint64_t>(value), exponent};
  Wide kept = value >> excess;
  Wide dropped = value & ((Wide{1} << excess) - 1);
  Wide half = Wide{1} << (excess - 1);
  if (dropped > half || (dropped == half && (kept & 1) != 0)) ++kept;
  if (kept == (Wide{1} << SIGNIFICAND_BITS)) {
    kept >>= 1;
    ++excess;
  }
  return {static_cast<uint64_t>(kept), exponent + excess};
}

// Nearest integer, halves away from zero (the value is positive).
int64_t round_to_integer(Real40 v) {
  if (v.exponent >= 0) return static_cast<int64_t>(Wide{v.significand} << v.exponent);
  int drop = -v.exponent;
  if (drop > 64) return 0;
  Wide half = Wide{1} << (drop - 1);
  return static_cast<int64_t>((Wide{v.significand} + half) >> drop);
}

// The event's text: its data bytes as characters, cut at 255.
Text event_text(const CurrentEvent& event) {
  Text t;
  int32_t length = event.meta_length;
  int32_t shown = length < TEXT_CAPACITY ? length : TEXT_CAPACITY;
  for (int32_t k = 1; k <= shown; ++k) t.add_char(event.meta_data[k]);
  return t;
}

void collect(Text& texts, const Text& text) { texts.add(text).add(" ").cut(TRACK_TEXTS_LIMIT); }

// The denominator of a time signature: 2 to the power given. Powers beyond
// 14 do not fit the 16-bit number shown elsewhere, and read as "2^" and the power.
void add_denominator(Text& t, uint8_t power) {
  if (power <= 14) {
    t.add_number(int64_t{1} << power);
  } else {
    t.add("2^").add_number(power);
  }
}

void apply_tempo(FileResults& results, const uint8_t* data) {
  int32_t microseconds = data[1] * 65536 + data[2] * 256 + data[3];
  int16_t tempo = static_cast<int16_t>(tempo_from_microseconds(microseconds));
  results.current_tempo = tempo;
  if (results.first_tempo == 0) results.first_tempo = tempo;
}

}  // namespace

// The tempo in beats per minute as binary floating point with a 40-bit
// significand computes it: (1 000 000 / T) × 60, each step rounded. A T below
// 1832 (0 included) would give more than the 16-bit tempo holds: it is taken
// as the largest tempo, 32767.
int32_t tempo_from_microseconds(int32_t microseconds) {
  if (microseconds < SHORTEST_TEMPO_MICROSECONDS) return TEMPO_LIMIT;
  Real40 quotient = round_quotient(1000000, static_cast<Wide>(microseconds));
  Real40 product = round_product(Wide{quotient.significand} * 60, quotient.exponent);
  int64_t tempo = round_to_integer(product);
  return static_cast<int32_t>(tempo < TEMPO_LIMIT ? tempo : TEMPO_LIMIT);
}

Text describe_meta_event(SmfRecords& file, uint8_t type) {
  // Meta data from position 1; the store keeps 5999 bytes.
  const uint8_t* data = file.event.meta_data;
  Text t;
  switch (type) {
    case 0x00:
      t.add("Sequence Number: ").add_number(data[1] * 256 + data[2]);
      break;
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x05:
    case 0x06:
    case 0x07: {
      static constexpr const char* LABELS[8] = {"",
                                                "Text: ",
                                                "Copyright Notice ",
                                                "Seq/Track Name:  ",
                                                "Instrument Name: ",
                                                "Lyric:           ",
                                                "Marker Pointer:  ",
                                                "Cue Point:       "};
      Text text = event_text(file.event);
      t.add(LABELS[type]).add(text);
      collect(type == 0x03 || type == 0x04 ? file.track.name_texts : file.track.other_texts, text);
      break;
    }
    case 0x20:
      t.add("Midi Chan Prefix ").add_number(data[1]);
      break;
    case 0x2F:
      t.add("End of Track Data");
      break;
    case 0x51:
      apply_tempo(file.results, data);
      t.add("Set Tempo        ").add_number(file.results.current_tempo, 3);
      break;
    case 0x54:
      t.add("SMPTE Offset:    ");
      for (int k = 1; k <= 5; ++k) t.add(" ").add(hex_byte(data[k]));
      break;
    case 0x58:
      t.add("Time Signature   ").add_number(data[1]).add("/");
      add_denominator(t, data[2]);
      t.add("     ").add(hex_byte(data[3])).add(" ").add(hex_byte(data[4]));
      apply_time_signature(file.meter, file.header.division, data[1], data[2]);
      break;
    case 0x59:
      t.add("Key Signature    ").add(key_name(static_cast<int8_t>(data[1]))).add(" ");
      t.add(data[2] == 0 ? "Major" : "minor");
      break;
    case 0x7F:
      t.add("SequencerSpecific");
      break;
    default:
      t.add("Undefined Meta ").add(hex_byte(type));
      break;
  }
  return t;
}

Text key_name(int8_t sharps_flats) {
  static constexpr const char* NAMES[11] = {"Db", "Ab", "Eb", "Bb", "F", "C", "G", "D", "A", "E", "B"};
  if (sharps_flats < -5 || sharps_flats > 5) return Text("F#");
  return Text(NAMES[sharps_flats + 5]);
}
