/*
 * Checks the text shown for a MIDI channel or system message and the marks the message leaves on
 * the file's state. Most tests go through the fixture: it puts the bytes after the first one in a
 * stream, sets the status and calls describe_channel_message, and the test then looks at the text,
 * the stream position, the counters, the programs or the drum flags. Others call the controller,
 * note name, drum fit and category name functions directly. The state in p.file lives as long as
 * one test, so loops over cases reset the fields they check before each call.
 */
#include "describe/channel_text.h"

#include <gtest/gtest.h>

#include "screens/scans.h"
#include "setup/filters.h"
#include "support/smf_fixture.h"

namespace {

// p refers into t, so t has to stay declared first: members are initialized in the order of their
// declaration.
struct DescribeFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  void allow_all(bool allowed) {
    // Categories are numbered from 1, so index 0 of the array is left alone.
    for (int k = 1; k <= CATEGORY_COUNT; ++k) p.file.filters.allowed[k] = allowed;
  }
  // Describes a message whose status is already set, its remaining bytes in the stream.
  Text describe(uint8_t status, uint8_t first_byte, const std::string& rest_hex) {
    // A test may describe several messages in a row; the stream of the last one is still open and
    // is closed before the next is opened.
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    // Two filler bytes follow the message, so reading too far shows up as a wrong stream position
    // and not as the end of the data.
    open_event_bytes(t, rest_hex + " 5A 5A");
    p.file.event.status = status;
    return describe_channel_message(p.file, first_byte);
  }
};

// A first_byte equal to status stands for a message with its own status byte, and rest then holds
// all its data. Otherwise the message runs on under the earlier status, first_byte is already its
// first data byte, and rest is one byte shorter. consumed counts only what is read from rest:
// program 5 takes 1 byte after C3, but 0 when 05 is itself the first byte.
struct MessageCase {
  uint8_t status;
  uint8_t first_byte;
  const char* rest;
  const char* text;
  int32_t consumed;
};

using ChannelText = DescribeFixture;

TEST_F(ChannelText, MessageTexts) {
  // The channel is the low half of the status plus 1, so 9F gives Ch16. A note under running
  // status drops the channel and reads "Note:", while key pressure reads the same in both forms. A
  // note on with velocity 0 is still called "Note On".
  const MessageCase cases[] = {
      {0x90, 0x90, "3C 40", "Note On:  Ch 1  C4  Vel:  64", 2},
      {0x90, 0x3C, "40", "Note:           C4  Vel:  64", 1},
      {0x9F, 0x9F, "3C 00", "Note On:  Ch16  C4  Vel:   0", 2},
      {0x85, 0x85, "3D 7F", "Note Off: Ch 6  C#4 Vel: 127", 2},
      {0x85, 0x3D, "7F", "Note:           C#4 Vel: 127", 1},
      {0xA2, 0xA2, "3C 64", "KeyPress  C4  Vel: 100", 2},
      {0xA2, 0x3C, "64", "KeyPress  C4  Vel: 100", 1},
      {0xB9, 0xB9, "07 64", "CH 10           Volume Pedal 100", 2},
      {0xB0, 0x40, "7F", "CH  1           Sustain Pedal ON ", 1},
      {0xC3, 0xC3, "05", "Prog Chng Ch 4     5", 1},
      {0xC3, 0x05, "", "Prog Chng Ch 4     5", 0},
      {0xD1, 0xD1, "40", "ChanPress   64", 1},
      {0xE0, 0xE0, "00 40", "PitchWheel    0   64", 2},
      {0xE0, 0x7F, "7F", "PitchWheel  127  127", 1},
      {0xF2, 0xF2, "01 02", "SongPosPtr    1    2", 2},
      {0xF3, 0xF3, "03", "SongSelect    3", 1},
      {0xF6, 0xF6, "", "TuneRequest", 0},
      {0xF8, 0xF8, "", "TimingClock", 0},
      {0xFA, 0xFA, "", "Start      ", 0},
      {0xFB, 0xFB, "", "Continue   ", 0},
      {0xFC, 0xFC, "", "Stop       ", 0},
      {0xFE, 0xFE, "", "ActiveSense", 0},
      {0xF1, 0xF1, "", "", 0},  // no data byte is read: they come as further events
      {0xF4, 0xF4, "", "", 0},
      {0xF5, 0xF5, "", "", 0},
      {0xF9, 0xF9, "", "", 0},
      {0xFD, 0xFD, "", "", 0},
  };
  for (const MessageCase& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(describe(c.status, c.first_byte, c.rest).str(), c.text);
    // describe leaves the stream open, so its position still tells how many data bytes the message
    // took.
    EXPECT_EQ(stream_position(p.file.input), c.consumed);
  }
}

// Of the three messages only the first counts: the second is a note on with velocity 0, under
// running status, and the third is a note off. Notes go to note_counter and leave event_counter at
// 0.
TEST_F(ChannelText, NoteCounterCountsNoteOnsWithAVelocity) {
  describe(0x90, 0x90, "3C 40");
  describe(0x90, 0x3C, "00");
  describe(0x80, 0x80, "3C 40");
  EXPECT_EQ(p.file.track.note_counter, 1);
  EXPECT_EQ(p.file.event.last_note, 0x3C);
  EXPECT_EQ(p.file.track.event_counter, 0);
}

TEST_F(ChannelText, PitchWheelKeepsItsTwoBytesApart) {
  // The halves are not joined into one 14-bit value: 12 34 stays 0x12 and 0x34 and does not become
  // 0x34 * 128 + 0x12 = 6674.
  describe(0xE0, 0xE0, "12 34");
  EXPECT_EQ(p.file.event.data1, 0x12);
  EXPECT_EQ(p.file.event.data2, 0x34);
}

TEST_F(ChannelText, OneByteMessageLeavesDataTwo) {
  // 0x77 stands for a value left by an earlier message. A program change has one data byte, so
  // data2 afterwards does not belong to it.
  p.file.event.data2 = 0x77;
  describe(0xC0, 0xC0, "05");
  EXPECT_EQ(p.file.event.data2, 0x77);
}

// The filter and the mark can differ: F3 counts under the filter of category 6 and F2 under that
// of 9, yet neither marks a category used.
struct CountCase {
  uint8_t status;
  const char* rest;
  int category;  // the filter that lets the message count
  int used;      // the category it marks used, 0 for none
};

TEST_F(ChannelText, EventCounterAndCategoriesByFilter) {
  const CountCase cases[] = {
      {0xA0, "3C 40", 16, 16}, {0xC0, "05", 1, 1},    {0xD0, "40", 6, 6},    {0xE0, "00 40", 9, 9}, {0xF3, "03", 6, 0},
      {0xF2, "01 02", 9, 0},   {0xB0, "07 64", 2, 2}, {0xB0, "01 10", 5, 5}, {0xB0, "22 10", 7, 7},
  };
  for (const CountCase& c : cases) {
    for (bool allowed : {false, true}) {
      SCOPED_TRACE(testing::Message() << "status " << int(c.status) << " " << c.rest << " allowed " << allowed);
      p.file.track.event_counter = 0;
      for (bool& used : p.file.results.category_used) used = false;
      // Every other filter is set the opposite way, so the result can only come from this one:
      // with it shut the message is not counted though the rest are open, and with it open the
      // message counts though the rest are shut.
      allow_all(!allowed);
      p.file.filters.allowed[c.category] = allowed;
      describe(c.status, c.status, c.rest);
      EXPECT_EQ(p.file.track.event_counter, allowed ? 1 : 0);
      // The used mark is expected whether or not the filter lets the message through; a filtered
      // category still shows as present in the file.
      for (int k = 1; k <= CATEGORY_COUNT; ++k)
        EXPECT_EQ(p.file.results.category_used[k], k == c.used) << "category " << k;
    }
  }
}

TEST_F(ChannelText, ProgramChangeSetsTheFirstProgramAndTheChannelSlot) {
  p.file.header.format = 0;
  describe(0xC4, 0xC4, "10");
  // The second program change on the channel must not replace the first: both the track and the
  // slot keep 0x10. Slots are indexed by the low half of the status, from 0, so C4 fills slots[4].
  describe(0xC4, 0xC4, "11");
  EXPECT_EQ(p.file.track.first_program, 0x10);
  EXPECT_EQ(p.file.summary.slots[4].program, 0x10);
  EXPECT_EQ(p.file.summary.slots[0].program, NO_PROGRAM);

  p.file.header.format = 1;
  // The track's first program is cleared by hand, since a program already recorded would be kept
  // and 0x12 would not show.
  p.file.track.first_program = NO_PROGRAM;
  describe(0xC5, 0xC5, "12");
  EXPECT_EQ(p.file.track.first_program, 0x12);
  EXPECT_EQ(p.file.summary.slots[5].program, NO_PROGRAM) << "only a format 0 file fills the channel slots";
}

struct ControllerCase {
  uint8_t controller;
  uint8_t value;
  const char* text;
  int category;  // marked used, and its filter lets the controller through
};

TEST_F(ChannelText, ControllerTable) {
  // Controllers 32 to 63 are the low halves of 0 to 31. Where the table shows a named one, it
  // takes the name with an "L" and the same category: 39 is 7 + 32, so it reads "L Volume Pedal"
  // and belongs to category 2. The pedal switches read ON from value 1 upwards. Patch Select has
  // words for 0, 32, 64 and 127 only, so 33 is shown as a number, and 96 and 97 do not show their
  // value.
  const ControllerCase cases[] = {
      {0, 5, "Controller #   0    5", 7},
      {1, 64, "Mod Wheel     64", 5},
      {2, 1, "Breath Control   1", 7},
      {3, 127, "Controller #   3  127", 7},
      {4, 9, "Foot Pedal   9", 10},
      {5, 9, "Portamento   9", 7},
      {6, 9, "Data Entry   9", 7},
      {7, 100, "Volume Pedal 100", 2},
      {10, 64, "Panning       64", 14},
      {11, 100, "Controller #  11  100", 7},
      {31, 0, "Controller #  31    0", 7},
      {32, 3, "L Controlr #  32    3", 7},
      {33, 3, "L Mod Wheel   3", 5},
      {34, 3, "L Breath Control   3", 7},
      {35, 3, "L Controlr #  35    3", 7},
      {36, 3, "L Foot Pedal   3", 10},
      {37, 3, "L Portamento   3", 7},
      {38, 3, "L Data Entry   3", 7},
      {39, 3, "L Volume Pedal    3", 2},
      {40, 3, "L Controlr #  40    3", 7},
      {63, 3, "L Controlr #  63    3", 7},
      {64, 1, "Sustain Pedal ON ", 3},
      {64, 0, "Sustain Pedal OFF", 3},
      {64, 127, "Sustain Pedal ON ", 3},
      {65, 0, "Portamento OFF", 7},
      {66, 2, "Sostenuto Ped ON ", 4},
      {67, 0, "Soft Pedal OFF", 7},
      {68, 0, "Controller #  68    0", 7},
      {69, 0, "Controller #  69    0", 7},
      {70, 0, "Patch Select OO (None) ", 15},
      {70, 32, "Patch Select O* (Right)", 15},
      {70, 64, "Patch Select *O (Left) ", 15},
      {70, 127, "Patch Select ** (Both) ", 15},
      {70, 33, "Patch Select  33", 15},
      {71, 20, "Timbre        20", 11},
      {72, 20, "Release       20", 12},
      {73, 20, "Controller #  73   20", 7},
      {95, 20, "Controller #  95   20", 7},
      {96, 20, "Data Entry +1", 7},
      {97, 0, "Data Entry -1", 7},
      {98, 1, "Controller #  98    1", 7},
      {127, 1, "Controller # 127    1", 7},
      {200, 255, "Controller # 200  255", 7},  // bytes of a damaged file stay decimal
  };
  for (const ControllerCase& c : cases) {
    SCOPED_TRACE(c.text);
    for (bool allowed : {false, true}) {
      for (bool& used : p.file.results.category_used) used = false;
      allow_all(allowed);
      // The controller and value are passed in directly, without a stream, and the call returns
      // the text together with the filter's verdict.
      const ControllerDescription d = describe_controller(p.file, c.controller, c.value);
      EXPECT_EQ(d.text.str(), c.text);
      EXPECT_EQ(d.allowed, allowed);
      for (int k = 1; k <= CATEGORY_COUNT; ++k)
        EXPECT_EQ(p.file.results.category_used[k], k == c.category) << "category " << k;
      // Only its own category lets it through.
      allow_all(true);
      p.file.filters.allowed[c.category] = false;
      EXPECT_FALSE(describe_controller(p.file, c.controller, c.value).allowed);
      // The reverse check: with all other categories shut, its own is enough.
      allow_all(false);
      p.file.filters.allowed[c.category] = true;
      EXPECT_TRUE(describe_controller(p.file, c.controller, c.value).allowed);
    }
  }
}

// Expression, data entry, the RPN and NRPN numbers, reverb, chorus and the
// channel mode messages are Other Controllers: counted when that category is
// allowed, not when it is filtered, as it is at the start.
TEST_F(ChannelText, OtherControllersCountOnlyWhenTheirCategoryIsAllowed) {
  // Each entry is a controller number and its value in hex, so "0B 64" is controller 11 with value
  // 100.
  for (const char* data : {"0B 64", "06 40", "26 00", "00 01", "20 00", "62 02", "63 01", "64 00", "65 00", "5B 28",
                           "5D 00", "60 00", "79 00", "7B 00"}) {
    SCOPED_TRACE(data);
    for (bool others_allowed : {false, true}) {
      // The filters go back to their start values each time, and then only category 7 is set, so
      // the verdict is tested under the filters a run begins with.
      set_filter_start_values(p.file.filters);
      p.file.filters.allowed[7] = others_allowed;
      p.file.track.event_counter = 0;
      p.file.results.category_used[7] = false;
      describe(0xB0, 0xB0, data);
      const Bytes bytes = hex_bytes(data);
      EXPECT_EQ(account_controller(p.file, bytes[0], bytes[1]), others_allowed);
      // The counter is read after both calls and still shows at most 1: describe does the
      // counting, and account_controller only returns whether the event may count.
      EXPECT_EQ(p.file.track.event_counter, others_allowed ? 1 : 0);
      EXPECT_TRUE(p.file.results.category_used[7]);
    }
  }
}

struct NoteCase {
  uint8_t note;
  const char* name;
  bool beeps;
};

TEST_F(ChannelText, NoteNamesAndTheBeepOutsideThePiano) {
  // The octave is note / 12 - 1 and the name comes from note % 12: 20 gives octave 0 and remainder
  // 8, so G#0. Names are padded to three characters, as in "C4 ". The piano runs from 21 to 108,
  // and both ends are silent. Values above 127 are no notes and appear in hex, so 154 is "9Ah".
  const NoteCase cases[] = {
      {60, "C4 ", false}, {61, "C#4", false}, {21, "A0 ", false}, {108, "C8 ", false}, {69, "A4 ", false},
      {20, "G#0", true},  {109, "C#8", true}, {0, "C-1", true},   {1, "C#-1", true},   {11, "B-1", true},
      {127, "G9 ", true}, {128, "80h", true}, {154, "9Ah", true}, {255, "FFh", true},
  };
  for (const NoteCase& c : cases) {
    // The bell count runs on through the test, so each case compares it with the count just before
    // its call.
    int bells = t.keys.bells();
    uint64_t now = t.keys.now_ms();
    EXPECT_EQ(note_name(p.effects, c.note).str(), c.name) << int(c.note);
    // The beep is the terminal's bell, and the listing does not wait for it.
    EXPECT_EQ(t.keys.bells() - bells, c.beeps ? 1 : 0) << int(c.note);
    EXPECT_EQ(t.keys.now_ms(), now) << int(c.note);
  }
  EXPECT_TRUE(t.keys.tones().empty());
}

// The flags expected to be left standing after this one note, when both were set before it.
struct DrumCase {
  uint8_t note;
  bool roland;
  bool yamaha;
};

TEST_F(ChannelText, DrumFitClearsTheFlagsOfMapsWithoutTheNote) {
  const DrumCase cases[] = {
      {30, false, false}, {35, true, false},  {40, true, true},    {44, false, false}, {45, true, true},
      {46, true, false},  {52, false, true},  {53, true, true},    {55, false, true},  {57, false, true},
      {61, false, false}, {62, true, true},   {64, true, false},   {70, false, true},  {75, true, true},
      {76, false, false}, {77, true, true},   {83, true, false},   {86, true, false},  {92, true, false},
      {94, true, false},  {95, false, false}, {200, false, false},
  };
  for (const DrumCase& c : cases) {
    // Both flags are set again for each case, so a flag found cleared is the work of this note and
    // not of an earlier one.
    p.file.track.roland_fit = true;
    p.file.track.yamaha_fit = true;
    update_drum_fit(p.file.track, c.note);
    EXPECT_EQ(p.file.track.roland_fit, c.roland) << int(c.note);
    EXPECT_EQ(p.file.track.yamaha_fit, c.yamaha) << int(c.note);
  }
}

TEST_F(ChannelText, NoteMessagesOfAnyChannelApplyTheFit) {
  p.file.track.roland_fit = true;
  p.file.track.yamaha_fit = true;
  // 1E is note 30, which neither map has. The message is a note off on channel 1, so the fit is
  // judged on note offs too and not only on the drum channel.
  describe(0x80, 0x80, "1E 00");
  EXPECT_FALSE(p.file.track.roland_fit);
  EXPECT_FALSE(p.file.track.yamaha_fit);
  p.file.track.roland_fit = true;
  describe(0xA9, 0xA9, "1E 00");
  EXPECT_TRUE(p.file.track.roland_fit) << "key pressure is no note message";
}

TEST_F(ChannelText, CategoryNamesAreBrightWhenAllowedAndDimWhenFiltered) {
  p.file.filters.allowed[2] = true;
  p.file.filters.allowed[3] = true;
  p.file.filters.allowed[7] = false;
  // Bit 0x08 of the attribute is brightness: a filtered name keeps the colour and loses that bit,
  // so 0x0A becomes 0x02. These three names are 8 characters wide, which puts their first letters
  // in columns 1, 9 and 17.
  console_set_attribute(p.console, 0x0A);
  console_goto(p.console, 1, 1);
  write_category_name(p, 2);
  write_category_name(p, 3);
  write_category_name(p, 7);
  EXPECT_EQ(t.row(1, 1, 24), "VolPed  SusPed  Others  ");
  EXPECT_EQ(t.attribute(1, 1), 0x0A);
  EXPECT_EQ(t.attribute(9, 1), 0x0A);
  EXPECT_EQ(t.attribute(17, 1), 0x02);
}

// Each name carries its own two trailing blanks, so names can be written one after another without
// a separator. A number outside 1 to 16 gives an empty string.
TEST(CategoryNames, AllSixteenInOrder) {
  const char* expected[] = {"ProgChng  ", "VolPed  ",   "SusPed  ",   "SostPed  ", "ModWhl  ", "ChanPres  ",
                            "Others  ",   "ExtCtrlr  ", "PtchBend  ", "FootPed  ", "Timbre  ", "Release  ",
                            "MixVol  ",   "MixPan  ",   "PtchSel  ",  "KeyPres  "};
  for (int k = 1; k <= CATEGORY_COUNT; ++k) EXPECT_STREQ(category_summary_name(k), expected[k - 1]) << k;
  EXPECT_STREQ(category_summary_name(0), "");
  EXPECT_STREQ(category_summary_name(17), "");
}

}  // namespace
