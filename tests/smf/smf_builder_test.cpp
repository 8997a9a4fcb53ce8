/*
 * Checks the builder that makes the MIDI files for other tests, by comparing its output byte for
 * byte with files written out in hex. Calls are chained, events go into the track begun last, and
 * bytes() gives the finished file with its lengths and track count filled in. Values set by hand
 * replace the computed ones, which is how malformed files are made.
 */
#include "smf/smf_builder.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

struct VlqBytesCase {
  uint32_t value;
  const char* hex;
};

// Each byte carries seven bits, highest group first, with the top bit set on all but the last: 128
// is 1 * 128 + 0, so 81 00. The last case needs a fifth byte, and read_vlq gives 0 for it, not the
// value written.
TEST(SmfBuilderVlq, StandardEncodings) {
  const VlqBytesCase cases[] = {
      {0, "00"},
      {127, "7F"},
      {128, "81 00"},
      {16383, "FF 7F"},
      {16384, "81 80 00"},
      {268435455, "FF FF FF 7F"},
      {268435456, "81 80 80 80 00"},
  };
  for (const VlqBytesCase& c : cases) EXPECT_EQ(vlq_bytes(c.value), hex_bytes(c.hex)) << c.value;
}

TEST(SmfBuilderHex, PairsWithBlanksAndErrors) {
  EXPECT_EQ(hex_bytes("4d54 68 64"), (Bytes{0x4D, 0x54, 0x68, 0x64}));
  EXPECT_EQ(hex_bytes(""), Bytes{});
  EXPECT_THROW(hex_bytes("4"), std::invalid_argument);
  EXPECT_THROW(hex_bytes("4G"), std::invalid_argument);
}

// The second track's length is 4 + 4 + 4 + 8 + 4 = 24, or 18 in hex. Its event "24 00" has no
// status byte and relies on the 99 before it, and the delta 240 becomes 81 70.
TEST(SmfBuilder, WritesHeaderChunksAndLengths) {
  Bytes file = SmfBuilder(1, 480)
                   .track()
                   .tempo(0, 500000)
                   .end_of_track()
                   .track()
                   .note_on(0, 9, 36, 100)
                   .event(240, "24 00")
                   .control(0, 0, 7, 100)
                   .sysex(0, hex_bytes("7E 7F 09 01 F7"))
                   .end_of_track(10)
                   .bytes();
  Bytes expected = hex_bytes(
      "4D546864 00000006 0001 0002 01E0"
      "4D54726B 0000000B 00 FF 51 03 07 A1 20 00 FF 2F 00"
      "4D54726B 00000018 00 99 24 64 81 70 24 00 00 B0 07 64 00 F0 05 7E 7F 09 01 F7 0A FF 2F 00");
  EXPECT_EQ(file, expected);
}

TEST(SmfBuilder, MalformedFilesAsAskedFor) {
  Bytes file = SmfBuilder(0, 96)
                   .track_count(3)
                   .header_length(7)
                   .track("MXrk")
                   .chunk_length(0xFFFFFFF0)
                   .raw("3C 40")
                   .trailing(hex_bytes("1A 1A"))
                   .bytes();
  EXPECT_EQ(file, hex_bytes("4D546864 00000007 0000 0003 0060 4D58726B FFFFFFF0 3C 40 1A 1A"));
}

// No track() is called, so the first event opens the chunk, and no end of track is added. The key
// of -2 is stored as FE, its two's complement byte.
TEST(SmfBuilder, MetaHelpers) {
  Bytes track = SmfBuilder()
                    .time_signature(0, 6, 3)
                    .key_signature(0, -2, true)
                    .text(0, 3, "Hi")
                    .program(0, 2, 5)
                    .pitch_wheel(0, 1, 0, 64)
                    .channel_pressure(0, 3, 9)
                    .key_pressure(0, 4, 60, 1)
                    .note_off(0, 5, 60)
                    .bytes();
  Bytes expected = hex_bytes(
      "4D546864 00000006 0001 0001 0060 4D54726B 00000026"
      "00 FF 58 04 06 03 18 08  00 FF 59 02 FE 01  00 FF 03 02 48 69"
      "00 C2 05  00 E1 00 40  00 D3 09  00 A4 3C 01  00 85 3C 00");
  EXPECT_EQ(track, expected);
}

}  // namespace
