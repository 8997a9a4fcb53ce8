/*
 * Checks the text made from each kind of meta event and what the event changes in the file's
 * state: the tempo, the meter and the texts collected for the track. The fixture puts the bytes
 * after FF in a stream, read_meta_event fills the current event from them, and describe_meta_event
 * turns it into text and applies its effects. The key name and tempo calculations are also tested
 * on their own. Effects add up within a test, and several tests rely on that by sending events in
 * a row.
 */
#include "describe/meta_text.h"

#include <gtest/gtest.h>

#include "describe/summary.h"
#include "support/smf_fixture.h"

namespace {

struct MetaFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  // Reads one meta event (the bytes after FF) from the stream and describes it.
  Text meta(const std::string& hex_after_ff) {
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    open_event_bytes(t, hex_after_ff);
    // Reading comes first: it sets the meta_type and data that the description works from.
    read_meta_event(p.file.input, p.file.event);
    return describe_meta_event(p.file, p.file.event.meta_type);
  }
  Text meta_text(uint8_t type, std::string_view text) {
    // Builds the event as type, length and text. The length is a variable-length number, so a text
    // of 300 characters gets the two bytes 82 2C, for 2 * 128 + 44.
    Bytes bytes{type};
    Bytes length = vlq_bytes(static_cast<uint32_t>(text.size()));
    bytes.insert(bytes.end(), length.begin(), length.end());
    bytes.insert(bytes.end(), text.begin(), text.end());
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    open_smf_bytes(t, bytes);
    read_meta_event(p.file.input, p.file.event);
    return describe_meta_event(p.file, p.file.event.meta_type);
  }
};

struct MetaCase {
  const char* after_ff;
  const char* text;
};

using MetaText = MetaFixture;

TEST_F(MetaText, Texts) {
  // Numbers are sent high byte first: 01 02 is 1 * 256 + 2 = 258. The second byte of a time
  // signature is a power of two, so 06 03 is 6/8; it is written out up to 2^14 = 16384 and as a
  // power from 2^15 on. SMPTE bytes appear in hex. The key byte is signed, so FE is -2, two flats,
  // and a mode of 2 reads as minor just like 1.
  const MetaCase cases[] = {
      {"00 02 01 02", "Sequence Number: 258"},
      {"01 03 41 42 43", "Text: ABC"},
      {"02 02 28 43", "Copyright Notice (C"},
      {"03 05 50 69 61 6E 6F", "Seq/Track Name:  Piano"},
      {"04 01 47", "Instrument Name: G"},
      {"05 02 4C 61", "Lyric:           La"},
      {"06 01 41", "Marker Pointer:  A"},
      {"07 01 43", "Cue Point:       C"},
      {"01 02 07 0D", "Text: \a\r"},  // control characters as they are
      {"20 01 09", "Midi Chan Prefix 9"},
      {"20 01 00", "Midi Chan Prefix 0"},
      {"2F 00", "End of Track Data"},
      {"51 03 07 A1 20", "Set Tempo        120"},
      {"51 03 0F 42 40", "Set Tempo         60"},
      {"51 03 00 07 28", "Set Tempo        32751"},
      {"54 05 01 02 03 04 05", "SMPTE Offset:     01 02 03 04 05"},
      {"54 05 17 3B 3B 1D 63", "SMPTE Offset:     17 3B 3B 1D 63"},
      {"58 04 06 03 18 08", "Time Signature   6/8     18 08"},
      {"58 04 04 02 18 08", "Time Signature   4/4     18 08"},
      {"58 04 03 00 60 08", "Time Signature   3/1     60 08"},
      {"58 04 01 0E 18 08", "Time Signature   1/16384     18 08"},
      {"58 04 01 0F 18 08", "Time Signature   1/2^15     18 08"},
      {"58 04 01 FF 18 08", "Time Signature   1/2^255     18 08"},
      {"59 02 FE 01", "Key Signature    Bb minor"},
      {"59 02 00 00", "Key Signature    C Major"},
      {"59 02 00 01", "Key Signature    C minor"},
      {"59 02 03 00", "Key Signature    A Major"},
      {"59 02 07 00", "Key Signature    F# Major"},
      {"59 02 FA 00", "Key Signature    F# Major"},
      {"59 02 FB 02", "Key Signature    Db minor"},
      {"7F 03 00 00 41", "SequencerSpecific"},
      {"21 01 00", "Undefined Meta 21"},
      {"08 00", "Undefined Meta 08"},
      {"FF 00", "Undefined Meta FF"},
  };
  for (const MetaCase& c : cases) EXPECT_EQ(meta(c.after_ff).str(), c.text) << c.after_ff;
}

struct KeyCase {
  int8_t sharps_flats;
  const char* name;
};

TEST(KeyName, EverySignature) {
  // The count comes from a raw byte and may be far out of range; such values still get a name, F#,
  // the same as for 6 and -6.
  const KeyCase cases[] = {{-7, "F#"}, {-6, "F#"}, {-5, "Db"}, {-4, "Ab"},  {-3, "Eb"},  {-2, "Bb"},
                           {-1, "F"},  {0, "C"},   {1, "G"},   {2, "D"},    {3, "A"},    {4, "E"},
                           {5, "B"},   {6, "F#"},  {7, "F#"},  {127, "F#"}, {-128, "F#"}};
  for (const KeyCase& c : cases) EXPECT_EQ(key_name(c.sharps_flats).str(), c.name) << int(c.sharps_flats);
}

struct TempoCase {
  int32_t microseconds;
  int32_t tempo;
};

TEST(Tempo, RoundingOfTheFortyBitSignificand) {
  // The tempo is 60 000 000 / microseconds, rounded: 461 538 gives 130. Halves go up, as 12.5 does
  // to 13 for 4 800 000, except at 960 000 (62.5) and 7 680 (7812.5), which go down. 1 831 would
  // give 32 769, which is over the limit, and 0 must not lead to a division by zero.
  const TempoCase cases[] = {
      {500000, 120},
      {600000, 100},
      {461538, 130},
      {16777215, 4},
      {1832, 32751},
      // the values whose exact quotient is a half
      {8000000, 8},
      {4800000, 13},
      {1600000, 38},
      {960000, 62},
      {320000, 188},
      {192000, 313},
      {64000, 938},
      {38400, 1563},
      {12800, 4688},
      {7680, 7812},
      {2560, 23438},
      // no tempo fits the 16-bit field: the largest is taken
      {1831, 32767},
      {1, 32767},
      {0, 32767},
  };
  for (const TempoCase& c : cases) EXPECT_EQ(tempo_from_microseconds(c.microseconds), c.tempo) << c.microseconds;
}

TEST(Tempo, DiffersFromExactRoundingOnlyAtTheTwoKnownValues) {
  // Every T up to 200 000, then every 61st: the rounded quotient lies just
  // below the true one only for 960 000 and 7 680.
  for (int32_t t = 1832; t <= 16777215; t += t < 200000 ? 1 : 61) {
    // Rounds half up in whole numbers: adding t to twice the dividend and dividing by 2t adds one
    // half to the quotient. For 960 000 this gives 120 960 000 / 1 920 000 = 63, one more than the
    // function returns.
    int32_t exact = static_cast<int32_t>((120000000LL + t) / (2LL * t));
    int32_t expected = (t == 960000 || t == 7680) ? exact - 1 : exact;
    ASSERT_EQ(tempo_from_microseconds(t), expected) << t;
  }
  // Steps of 61 from 200 000 go from 959 999 to 960 060, so the loop passes over this value and it
  // needs its own check.
  EXPECT_EQ(tempo_from_microseconds(960000), 62);
}

TEST_F(MetaText, TempoSetsCurrentAndFirstTempo) {
  // A first tempo of 0 means none has been seen yet; the first event fills it, and the second
  // changes only the current tempo.
  p.file.results.first_tempo = 0;
  meta("51 03 07 A1 20");
  EXPECT_EQ(p.file.results.current_tempo, 120);
  EXPECT_EQ(p.file.results.first_tempo, 120);
  meta("51 03 09 27 C0");
  EXPECT_EQ(p.file.results.current_tempo, 100);
  EXPECT_EQ(p.file.results.first_tempo, 120);
}

// A short event's missing bytes read as 0, never as an earlier event's: each
// reads as it does with nothing before it.
TEST_F(MetaText, ShortEventReadsItsMissingBytesAsZero) {
  struct Case {
    const char* before;
    const char* short_event;
  };
  // The events are cut at different points: "58 00" has no data at all, while "58 01 03" has its
  // numerator but not the power of the denominator.
  const Case cases[] = {{"51 03 07 A1 20", "51 00"},    {"00 02 01 02", "00 00"},          {"00 02 01 02", "00 01 07"},
                        {"58 04 07 02 18 08", "58 00"}, {"58 04 07 02 18 08", "58 01 03"}, {"59 02 FD 01", "59 00"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.short_event);
    std::string alone = meta(c.short_event).str();
    p.file.event = CurrentEvent{};
    meta(c.before);
    EXPECT_EQ(meta(c.short_event).str(), alone);
  }
  // The loop only compares two runs with each other, so one result is also pinned to its value: 0,
  // not the 258 of the event before.
  meta("00 02 01 02");
  EXPECT_EQ(meta("00 00").str(), "Sequence Number: 0");
}

TEST_F(MetaText, TextsAreCollectedPerKind) {
  // Types 03 and 04 go to the name texts, and 01, 02, 05, 06 and 07 to the other texts. Each text
  // is followed by a blank.
  meta("03 05 50 69 61 6E 6F");
  meta("04 05 47 72 61 6E 64");
  EXPECT_EQ(p.file.track.name_texts.str(), "Piano Grand ");
  EXPECT_EQ(p.file.track.other_texts.str(), "");
  EXPECT_EQ(meta("01 00").str(), "Text: ");
  EXPECT_EQ(p.file.track.other_texts.str(), " ") << "an empty text adds its blank";
  for (uint8_t type : {uint8_t{0x02}, uint8_t{0x05}, uint8_t{0x06}, uint8_t{0x07}}) meta_text(type, "x");
  EXPECT_EQ(p.file.track.other_texts.str(), " x x x x ");
  EXPECT_EQ(p.file.track.name_texts.str(), "Piano Grand ");
}

TEST_F(MetaText, CollectedTextsAreCutAtEighty) {
  std::string long_text(70, 'a');
  meta_text(0x03, long_text);
  meta_text(0x03, "bbbbbbbbbbbbbbbbbbbb");
  // The first text and its blank take 71 of the 80 characters, so 9 of the 20 b's fit and no blank
  // follows them.
  EXPECT_EQ(p.file.track.name_texts.str(), long_text + " " + "bbbbbbbbb");
  EXPECT_EQ(p.file.track.name_texts.length, 80);
}

TEST_F(MetaText, LongTextIsCutAt255) {
  std::string text(300, 'z');
  // The limit of 255 covers the whole line with its label: "Text: " takes 6, which leaves 249 for
  // the text.
  EXPECT_EQ(meta_text(0x01, text).str(), "Text: " + std::string(249, 'z'));
  EXPECT_EQ(p.file.track.other_texts.length, 80);
}

TEST_F(MetaText, TimeSignatureMovesTheMeterAndRecordsTheChange) {
  p.file.header.division = 480;
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  reset_meter_table(p.file.meter.table);
  p.file.meter.change_tick = 0;
  p.file.meter.change_measure = 1;
  // With 480 ticks to a quarter, a 4/4 measure has 1920 ticks, so the change falls exactly on the
  // start of measure 2. From there a 3/4 measure has 3 * 480 = 1440.
  p.file.meter.current_tick = 1920;
  meta("58 04 03 02 18 08");
  EXPECT_EQ(p.file.meter.change_measure, 2);
  EXPECT_EQ(p.file.meter.change_tick, 1920);
  EXPECT_EQ(p.file.meter.ticks_per_measure, 1440);
  // Entries are filled from index 1, so with a count of 1 the recorded change is entries[1]; the
  // test stops here if there is none.
  ASSERT_EQ(p.file.meter.table.count, 1);
  const MeterEntry& entry = p.file.meter.table.entries[1];
  EXPECT_EQ(entry.change_tick, 1920);
  EXPECT_EQ(entry.change_measure, 2);
  EXPECT_EQ(entry.numerator, 3);
  EXPECT_EQ(entry.denominator_power, 2);

  // 4420 ticks after the last change hold three whole measures of 1440, so the new change falls in
  // measure 2 + 3 = 5. The old measure length has to be used before the new one replaces it: with
  // 1920 ticks the result would be 4.
  p.file.meter.current_tick = 1920 + 1440 * 3 + 100;  // into the fourth 3/4 bar after the change
  meta("58 04 04 02 18 08");
  EXPECT_EQ(p.file.meter.change_measure, 5) << "the measures before this event count in 3/4";
}

}  // namespace
