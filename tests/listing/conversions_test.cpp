/*
 * Runs both conversions, Type 0 to Type 1 and Type 1 to Type 0, from the typed keys to the bytes
 * of the written file. A test builds a source, opens it, queues the answers to the prompts and
 * then looks at the output's tracks, the screen, the bells and the folder. ConversionTest keeps
 * these steps for one program; tests that need a clean state for a round make their own
 * TestProgram and go through open, header, defaults, selected name, keys and conversion by hand.
 * The last tests run the whole program in automatic mode and let a disk fill up.
 */
#include "listing/conversions.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

#include "setup/drum_map.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/conversion_fixture.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// Builds a drum map file: 80 bytes of description filled up with blanks, the last of them 0x1A at
// offset 79, then 128 bytes that give the new note for each old one. The map starts as the
// identity and each pair replaces one byte, so {35, 36} puts 36 at offset 115. A description has
// to stay within 79 characters, because the marker and the map are written after it and over it.
Bytes drum_file(std::initializer_list<std::pair<uint8_t, uint8_t>> changes, const std::string& description) {
  Bytes file(DRUM_FILE_SIZE, ' ');
  for (size_t i = 0; i < description.size(); ++i) file[i] = static_cast<uint8_t>(description[i]);
  file[79] = 0x1A;
  for (int n = 0; n < 128; ++n) file[80 + n] = static_cast<uint8_t>(n);
  for (auto [from, to] : changes) file[80 + from] = to;
  return file;
}

// A source file opened as the selection screen opens it, converted with the
// keys a test types; every filter allowed unless the test says otherwise.
struct ConversionTest : ::testing::Test {
  TestProgram t;
  // A reference into t, so t has to stay declared before it: members are initialised in the order
  // they stand.
  Program& p = t.p();

  // Entries run from 1 to 16. A test turns a kind of message off by clearing its entry after this,
  // as entry 1 for program changes.
  ConversionTest() {
    for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
  }

  // The base name goes without its extension, which is added here for the file on disk. The
  // default output name is later made from this base.
  void open_source(const Bytes& smf, const std::string& base = "SONG") {
    t.dir.write_file(base + ".MID", smf);
    open_as_selected(p, base);
  }

  // Runs the conversion the format asks for with the keys; false when the script ran out.
  bool convert(const std::string& keys) {
    // All keys are queued before the conversion starts, so a script has to follow the prompts in
    // their order, one answer after the other.
    t.keys.type(keys);
    if (!run_conversion(p)) return false;
    // These two hold for a conversion that was abandoned as well as for a finished one: a typed
    // Esc does not stay in last_key, and no output file stays open.
    EXPECT_EQ(p.toolkit.last_key, KEY_BLANK);
    EXPECT_EQ(p.file.output.file, NO_FILE);
    return true;
  }

  // Takes the written file apart into its 14-byte header and the data of each track, so that a
  // test can compare one track's events without the chunk headers.
  WrittenFile output(const std::string& name) {
    EXPECT_TRUE(t.dir.exists(name)) << name;
    return read_written_file(t.dir.read_file(name));
  }

  bool screen_has(const std::string& text) const { return t.screen().find(text) != std::string::npos; }
  // Tells a prompt asked twice from one asked once, which screen_has cannot. The search goes on
  // one character after the last hit, so matches that overlap are counted too.
  size_t screen_count(const std::string& text) const {
    std::string s = t.screen();
    size_t n = 0;
    for (size_t at = s.find(text); at != std::string::npos; at = s.find(text, at + 1)) ++n;
    return n;
  }
};

// Keys of an interactive conversion that takes every default: no drum
// channel or track, the offered name, and the key at the end.
const std::string DEFAULTS = "\r\r ";

// ---------------------------------------------------------------- Type 0 to Type 1

using Type0ToType1Test = ConversionTest;

// A name shorter than eight characters gets the 1 appended; at eight characters the 1 replaces the
// last one. ABCDEFG and ABCDEFGH therefore both lead to ABCDEFG1.
TEST_F(Type0ToType1Test, DefaultNameMarksTheSourceNameWithA1) {
  struct Case {
    const char* source;
    const char* output;
  };
  const Case cases[] = {
      {"SONG", "SONG1.MID"}, {"ABCDEFGH", "ABCDEFG1.MID"}, {"A", "A1.MID"}, {"ABCDEFG", "ABCDEFG1.MID"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    // A new program and folder for each source: the last two sources share an output name, which
    // would otherwise bring up the overwrite question and use up a key.
    TestProgram fresh;
    Program& q = fresh.p();
    for (int k = 1; k <= 16; ++k) q.file.filters.allowed[k] = true;
    fresh.dir.write_file(std::string(c.source) + ".MID",
                         SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
    check_io(stream_open(q.file.input, q.files, std::string(c.source) + ".MID"));
    ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
    // The defaults take the division from the header, so the header has to be read before this
    // call.
    set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
    q.selection.selected_name = Text(c.source);
    fresh.keys.type(DEFAULTS);
    convert_to_type1(q);
    check_io(stream_close(q.file.input, q.files));
    EXPECT_TRUE(fresh.dir.exists(c.output));
  }
}

// Track 1 takes the meta events and the system exclusive. The channels follow by number and not by
// first use: channel 10 plays first here, yet channel 1 has the earlier track.
TEST_F(Type0ToType1Test, MetaTrackThenOneTrackPerUsedChannel) {
  open_source(SmfBuilder(0, 96)
                  .track()
                  .tempo(0, 500000)
                  .text(0, 0x03, "Song")
                  .note_on(0, 9, 36, 100)
                  .note_on(0, 0, 60, 100)
                  .sysex(48, hex_bytes("7E 7F 09 01 F7"))
                  .note_on(48, 0, 60, 0)
                  .note_on(0, 9, 36, 0)
                  .end_of_track(0)
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG1.MID");
  // The last six bytes are type 1, three tracks and 96 ticks per beat (00 60).
  EXPECT_EQ(out.header, normal_hex_text("4D 54 68 64 00 00 00 06 00 01 00 03 00 60"));
  // Times are counted afresh in each track. The system exclusive on tick 48 stands 0x30 after the
  // name and 0x30 before the end, while each channel waits the whole 96 ticks (0x60) for its
  // second note.
  ASSERT_EQ(out.track_data.size(), 3u);
  // Every track ends on tick 96, where the source does.
  EXPECT_EQ(out.track_data[0], normal_hex_text("00 FF 51 03 07 A1 20 00 FF 03 04 53 6F 6E 67 30 F0 05 7E 7F 09 01 F7"
                                               "30 FF 2F 00"));
  // The system exclusive read between the notes breaks running status in every pass.
  EXPECT_EQ(out.track_data[1], normal_hex_text("00 90 3C 64 60 90 3C 00 00 FF 2F 00"));
  EXPECT_EQ(out.track_data[2], normal_hex_text("00 99 24 64 60 99 24 00 00 FF 2F 00"));
  EXPECT_EQ(out.size, out.data_length);  // the file ends with its last track
  EXPECT_TRUE(screen_has(" File Transfer Complete."));
  EXPECT_TRUE(screen_has(" Seq/Track Name:  Song"));  // the meta events copied, shown as lines
  // The new file joins the list.
  bool listed = false;
  // The list counts its names from 1 and holds them without the extension.
  for (int i = 1; i <= p.file_list.count; ++i) listed = listed || p.file_list.names[i] == "SONG1";
  EXPECT_TRUE(listed);
}

TEST_F(Type0ToType1Test, ASourceWithoutChannelMessagesGivesOnlyTheMetaTrack) {
  open_source(SmfBuilder(0, 96).track().tempo(0, 500000).text(10, 0x01, "only words").end_of_track(0).bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG1.MID");
  // Still type 1, though it counts a single track: unused channels add no empty tracks.
  EXPECT_EQ(out.header, normal_hex_text("4D 54 68 64 00 00 00 06 00 01 00 01 00 60"));
  ASSERT_EQ(out.track_data.size(), 1u);
}

// A filtered message writes no bytes, but its channel still counts as used, so channel 3 gets a
// track. The source's ticks are 0, 10, 20 and 96: channel 2 starts after 10 ticks (0A), stops 10
// later and then has 76 (4C) to the end.
TEST_F(Type0ToType1Test, FilteredMessagesLeaveTheirTrackAndTheirTimeGap) {
  p.file.filters.allowed[1] = false;
  open_source(SmfBuilder(0, 96)
                  .track()
                  .program(0, 2, 5)  // channel 3: program changes only
                  .program(0, 1, 9)
                  .note_on(0, 0, 60, 100)
                  .note_on(10, 1, 62, 100)
                  .note_on(10, 1, 62, 0)
                  .note_on(76, 0, 60, 0)
                  .end_of_track()
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG1.MID");
  ASSERT_EQ(out.track_data.size(), 4u);
  // Nothing but channel messages was read between the two notes, so the second one goes without
  // its status byte, unlike in a source with a system exclusive there.
  EXPECT_EQ(out.track_data[1], normal_hex_text("00 90 3C 64 60 3C 00 00 FF 2F 00"));
  EXPECT_EQ(out.track_data[2], normal_hex_text("0A 91 3E 64 0A 3E 00 4C FF 2F 00"));
  EXPECT_EQ(out.track_data[3], normal_hex_text("60 FF 2F 00"));  // its End of Track alone
}

// The reader has to carry the note's status across the system exclusive, and the writer has to
// write it again after it. The two notes lie on ticks 0 and 10, so the channel's track shows 0A
// where the source had two gaps of 5.
TEST_F(Type0ToType1Test, SystemExclusiveBetweenNotesGoesToTrack1AndBreaksRunningStatus) {
  open_source(SmfBuilder(0, 96)
                  .track()
                  .note_on(0, 0, 60, 100)
                  .sysex(5, hex_bytes("43 10 4C 00 F7"))
                  .event(5, "3C 00")  // running status of the note across the system exclusive
                  .end_of_track()
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG1.MID");
  ASSERT_EQ(out.track_data.size(), 2u);
  // The 05 behind F0 is the length of what follows, the closing F7 included.
  EXPECT_EQ(out.track_data[0], normal_hex_text("05 F0 05 43 10 4C 00 F7 05 FF 2F 00"));
  EXPECT_EQ(out.track_data[1], normal_hex_text("00 90 3C 64 0A 90 3C 00 00 FF 2F 00"));
}

// Longer gaps take two bytes of seven bits each, the first with its high bit set. 900 is 7 * 128 +
// 4, written 87 04; 700 is 5 * 128 + 60, written 85 3C; 200 is 128 + 72, written 81 48.
TEST_F(Type0ToType1Test, TracksEndWhereTheSourceEnds) {
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 100).note_on(700, 0, 60, 0).end_of_track(200).bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG1.MID");
  ASSERT_EQ(out.track_data.size(), 2u);
  EXPECT_EQ(out.track_data[0], normal_hex_text("87 04 FF 2F 00"));                          // 900
  EXPECT_EQ(out.track_data[1], normal_hex_text("00 90 3C 64 85 3C 3C 00 81 48 FF 2F 00"));  // 700, then 200
}

// The map applies to the chosen channel alone, and to both ends of a note: if the note off kept 35
// while the note on became 36, the note would never be ended. Channel 1 plays the same key and
// keeps it as 0x23; on channel 10 it becomes 0x24.
TEST_F(Type0ToType1Test, DrumChannelNotesPassThroughTheDrumMap) {
  t.dir.write_file("GMDRUMS.DRM", drum_file({{35, 36}}, "Kick to GM"));
  open_source(SmfBuilder(0, 96)
                  .track()
                  .note_on(0, 9, 35, 100)
                  .note_on(0, 0, 35, 100)
                  .note_off(10, 9, 35, 0)
                  .note_off(0, 0, 35, 0)
                  .end_of_track()
                  .bytes());
  // The answers in order: drum channel, drum map without its extension and in lower case, Enter
  // for the offered output name, and the key at the end.
  ASSERT_TRUE(convert("10\rgmdrums\r\r "));
  WrittenFile out = output("SONG1.MID");
  ASSERT_EQ(out.track_data.size(), 3u);
  EXPECT_EQ(out.track_data[1], normal_hex_text("00 90 23 64 0A 80 23 00 00 FF 2F 00"));
  EXPECT_EQ(out.track_data[2], normal_hex_text("00 99 24 64 0A 89 24 00 00 FF 2F 00"));
}

// The prompts stand below the channel summary until the conversion clears
// that part of the screen; a conversion left at the name prompt keeps them.
TEST_F(Type0ToType1Test, ThePromptsBelowTheSummary) {
  t.dir.write_file("GMDRUMS.DRM", drum_file({{35, 36}}, "Kick to GM"));
  open_source(SmfBuilder(0, 96).track().note_on(0, 9, 35, 100).end_of_track().bytes());
  // Enter after the map's name loads it, which brings its description to the screen; Esc then
  // leaves at the output name.
  ASSERT_TRUE(convert("10\rgmdrums\r\x1b"));
  EXPECT_TRUE(screen_has(" Enter Drum Midi Channel #: 10"));
  EXPECT_TRUE(screen_has(" Enter Drum Conversion File Name: GMDRUMS"));
  EXPECT_TRUE(screen_has(" Kick to GM"));
  EXPECT_TRUE(screen_has(" Enter File Name: SONG1"));
  EXPECT_FALSE(t.dir.exists("SONG1.MID"));
}

// The drum file's name is asked for after an accepted channel only. The script has no answer for
// that prompt, so a number wrongly taken as a channel would use up the Enter meant for the output
// name.
TEST_F(Type0ToType1Test, ANumberOutside1To16MeansNoDrumChannel) {
  for (const char* typed : {"0", "17", "99"}) {
    SCOPED_TRACE(typed);
    TestProgram fresh;
    Program& q = fresh.p();
    fresh.dir.write_file("SONG.MID", SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
    check_io(stream_open(q.file.input, q.files, "SONG.MID"));
    ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
    set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
    q.selection.selected_name = Text("SONG");
    // The \x7f empties the field, so that the typed text replaces what was offered instead of
    // being added to it.
    fresh.keys.type(std::string("\x7f") + typed + "\r\r ");
    convert_to_type1(q);
    check_io(stream_close(q.file.input, q.files));
    EXPECT_TRUE(fresh.dir.exists("SONG1.MID"));
    EXPECT_EQ(fresh.screen().find("Drum Conversion"), std::string::npos);
    // One above the sixteen channels, so no channel is taken for the drums.
    EXPECT_EQ(q.file.writer.drum_stream, 17);
  }
}

TEST_F(Type0ToType1Test, AMissingDrumFileIsReportedAndAskedAgain) {
  t.dir.write_file("KIT.DRM", drum_file({{35, 36}}, "Kit"));
  open_source(SmfBuilder(0, 96).track().note_on(0, 9, 35, 100).end_of_track().bytes());
  // The unknown name is refused, \x7f empties the field, KIT is found, and Esc leaves at the
  // output name. The second question goes below the first, which is why both can be counted on the
  // screen.
  ASSERT_TRUE(convert("10\rnokit\r\x7fkit\r\x1b"));
  EXPECT_TRUE(screen_has(" Can't find NOKIT"));
  EXPECT_EQ(screen_count(" Enter Drum Conversion File Name: "), 2u);
  EXPECT_GE(t.keys.bells(), 1);
  // An empty name leaves the prompt as well.
  TestProgram fresh;
  Program& q = fresh.p();
  fresh.dir.write_file("SONG.MID", SmfBuilder(0, 96).track().note_on(0, 9, 35, 100).end_of_track().bytes());
  check_io(stream_open(q.file.input, q.files, "SONG.MID"));
  ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
  set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
  q.selection.selected_name = Text("SONG");
  // Here the field is emptied and Enter pressed on nothing, after which the conversion goes on
  // without a map.
  fresh.keys.type("10\rnokit\r\x7f\r\r ");
  convert_to_type1(q);
  check_io(stream_close(q.file.input, q.files));
  // With no map loaded the note on the drum channel keeps its number, 35 (0x23). Channel 10 is the
  // one channel used, so its track follows the meta track directly.
  EXPECT_EQ(read_written_file(fresh.dir.read_file("SONG1.MID")).track_data[1],
            normal_hex_text("00 99 23 64 00 FF 2F 00"));
}

// The source is still being read while the output is written, so its own name cannot be accepted,
// in lower case either. The second answer, OTHER, is taken.
TEST_F(Type0ToType1Test, TheSourcesOwnNameBringsThePromptBack) {
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  ASSERT_TRUE(convert("\r\x7fsong\r\x7fother\r "));
  EXPECT_TRUE(t.dir.exists("OTHER.MID"));
  EXPECT_FALSE(t.dir.exists("SONG1.MID"));
  // The source is compared whole, to show that the refused name did not touch it.
  EXPECT_EQ(t.dir.read_file("SONG.MID"), SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().str());
}

TEST_F(Type0ToType1Test, TheOwnNamePromptRepeatsOnANewLine) {
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  ASSERT_TRUE(convert("\r\x7fsong\r\x1b"));
  EXPECT_EQ(screen_count(" Enter File Name: "), 2u);
  EXPECT_TRUE(screen_has(" Enter File Name: SONG"));
  // Just the source is in the folder: neither the refused name nor the Esc after it made a file.
  EXPECT_EQ(t.dir.names(), std::vector<std::string>{"SONG.MID"});
}

// An old SONG1.MID stands in the folder in each case. It brings up the overwrite question for the
// last two, and for all of them its contents show whether the output was opened for writing.
TEST_F(Type0ToType1Test, EscapeOrNoAbandonsBeforeTheOutputIsOpened) {
  struct Case {
    const char* name;
    const char* keys;
  };
  const Case cases[] = {{"Esc at the drum channel", "\x1b"},
                        {"Esc at the drum file", "10\r\x1b"},
                        {"Esc at the file name", "\r\x1b"},
                        {"N at the overwrite question", "\r\rN"},
                        {"Esc at the overwrite question", "\r\r\x1b"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestProgram fresh;
    Program& q = fresh.p();
    fresh.dir.write_file("SONG.MID", SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
    fresh.dir.write_file("SONG1.MID", std::string("keep me"));
    check_io(stream_open(q.file.input, q.files, "SONG.MID"));
    ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
    set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
    q.selection.selected_name = Text("SONG");
    fresh.keys.type(c.keys);
    convert_to_type1(q);
    check_io(stream_close(q.file.input, q.files));
    EXPECT_EQ(q.toolkit.last_key, KEY_BLANK);
    EXPECT_EQ(fresh.dir.read_file("SONG1.MID"), "keep me");
    // No key may be left over: a conversion abandoned at an earlier prompt than the case names
    // would leave the rest of its script unread.
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
    // The source and the old output, with no partly written file beside them.
    EXPECT_EQ(fresh.dir.names().size(), 2u);
  }
}

TEST_F(Type0ToType1Test, TheOverwriteQuestionComesOnlyForAnExistingFile) {
  t.dir.write_file("SONG1.MID", std::string("old"));
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  // The two Enters take no drum channel and the offered name. N answers by itself, without an
  // Enter, and the question gives the one ring.
  ASSERT_TRUE(convert("\r\rN"));
  EXPECT_TRUE(screen_has(" Overwrite Existing File? N"));
  EXPECT_EQ(t.keys.bells(), 1);
}

TEST_F(Type0ToType1Test, YesAtTheOverwriteQuestionReplacesTheFile) {
  t.dir.write_file("SONG1.MID", std::string("old"));
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  // Y needs no Enter either; the blank after it is the key at the end of the conversion.
  ASSERT_TRUE(convert("\r\rY "));
  EXPECT_EQ(output("SONG1.MID").track_data.size(), 2u);
  EXPECT_FALSE(p.file_list.stale);  // the file was in the list already
}

TEST_F(Type0ToType1Test, AutomaticModeAsksBeforeReplacingAndWaitsOnlyAtTheNameAndTheQuestion) {
  p.shell.auto_mode = true;
  t.dir.write_file("SONG1.MID", std::string("old"));
  open_source(SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  // Automatic mode asks for no drum channel and no key at the end. A drum question would take the
  // Enter, and a wait at the end would find no key and make convert return false.
  ASSERT_TRUE(convert("\rY"));
  EXPECT_TRUE(screen_has(" Overwrite Existing File? Y"));
  EXPECT_EQ(t.keys.bells(), 1);
  EXPECT_EQ(output("SONG1.MID").track_data.size(), 2u);
  EXPECT_FALSE(p.file_list.stale);
  EXPECT_EQ(t.keys.keys_left(), 0u);
  // Without the Enter the name prompt waits.
  TestProgram fresh;
  fresh.p().shell.auto_mode = true;
  fresh.dir.write_file("SONG.MID", SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  check_io(stream_open(fresh.p().file.input, fresh.p().files, "SONG.MID"));
  ASSERT_TRUE(read_smf_header(fresh.p().file.input, fresh.p().file.header));
  set_file_defaults(fresh.p().file.summary, fresh.p().file.walk, fresh.p().file.meter, fresh.p().file.results,
                    fresh.p().file.header);
  fresh.p().selection.selected_name = Text("SONG");
  // With nothing typed, the name prompt finds the script empty and throws, which shows that it
  // waits for an answer and does not take the offered name by itself.
  EXPECT_THROW(convert_to_type1(fresh.p()), ScriptExhausted);
}

// ---------------------------------------------------------------- Type 1 to Type 0

using Type1ToType0Test = ConversionTest;

// The same naming rule with a 0 for the mark: SONG gets it appended, while in ABCDEFGH it replaces
// the last letter.
TEST_F(Type1ToType0Test, DefaultNameMarksTheSourceNameWithA0AndTheHeaderHasOneTrack) {
  for (const char* source : {"SONG", "ABCDEFGH"}) {
    SCOPED_TRACE(source);
    TestProgram fresh;
    Program& q = fresh.p();
    for (int k = 1; k <= 16; ++k) q.file.filters.allowed[k] = true;
    fresh.dir.write_file(std::string(source) + ".MID", SmfBuilder(1, 480)
                                                           .track()
                                                           .tempo(0, 500000)
                                                           .end_of_track()
                                                           .track()
                                                           .note_on(0, 0, 60, 64)
                                                           .end_of_track()
                                                           .track()
                                                           .note_on(0, 1, 62, 64)
                                                           .end_of_track()
                                                           .bytes());
    check_io(stream_open(q.file.input, q.files, std::string(source) + ".MID"));
    ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
    set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
    q.selection.selected_name = Text(source);
    fresh.keys.type(DEFAULTS);
    convert_to_type0(q);
    check_io(stream_close(q.file.input, q.files));
    std::string name = std::string(source) == "SONG" ? "SONG0.MID" : "ABCDEFG0.MID";
    ASSERT_TRUE(fresh.dir.exists(name));
    WrittenFile out = read_written_file(fresh.dir.read_file(name));
    // Type 0 with one track, whatever the source counted, and the source's division kept: 01 E0 is
    // 480.
    EXPECT_EQ(out.header, normal_hex_text("4D 54 68 64 00 00 00 06 00 00 00 01 01 E0"));
    EXPECT_EQ(out.track_data.size(), 1u);
  }
}

// On tick 480 tracks 2 and 3 have two events each. Both of track 2 go out first, note on and note
// off, and then both of track 3, so one track's order is kept within a tick. The gap 83 60 is 3 *
// 128 + 96 = 480. All notes are on channel 1, so one status byte serves them across both tracks.
TEST_F(Type1ToType0Test, MergeOrderByTimeThenTrackNumber) {
  open_source(SmfBuilder(1, 480)
                  .track()
                  .tempo(0, 500000)
                  .end_of_track()
                  .track()
                  .note_on(0, 0, 60, 100)
                  .note_on(480, 0, 64, 100)
                  .event(0, "40 00")  // running status inside track 2
                  .end_of_track(100)
                  .track()
                  .note_on(480, 0, 67, 100)
                  .event(0, "43 00")
                  .end_of_track(100)
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG0.MID");
  ASSERT_EQ(out.track_data.size(), 1u);
  // End of Track on tick 580, where tracks 2 and 3 end.
  EXPECT_EQ(out.track_data[0], normal_hex_text("00 FF 51 03 07 A1 20 00 90 3C 64 83 60 40 64 00 40 00 00 43 64 00 43 00"
                                               "64 FF 2F 00"));
}

// A track without music is dropped unless it holds song events: the words
// track gives its meta events (its name with them), the patches track, whose
// only meta event is its name, gives nothing.
TEST_F(Type1ToType0Test, TracksWithoutMusicOrSongEventsAreDropped) {
  // With program changes off, the second track has nothing left but its name.
  p.file.filters.allowed[1] = false;
  open_source(SmfBuilder(1, 96)
                  .track()
                  .text(0, 0x03, "Conductor")
                  .end_of_track()
                  .track()
                  .text(0, 0x03, "Patches")
                  .program(0, 1, 5)  // counts nothing while patch changes are filtered
                  .end_of_track()
                  .track()
                  .text(0, 0x03, "Words")
                  .text(10, 0x05, "la")
                  .end_of_track()
                  .track()
                  .note_on(20, 3, 60, 100)
                  .end_of_track()
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG0.MID");
  ASSERT_EQ(out.track_data.size(), 1u);
  // Track 1 gives its name though it holds nothing else. The name Words follows on the same tick,
  // its lyric on tick 10 and the last track's note on tick 20, each 0A after the one before.
  EXPECT_EQ(out.track_data[0], normal_hex_text("00 FF 03 09 43 6F 6E 64 75 63 74 6F 72 00 FF 03 05 57 6F 72 64 73"
                                               "0A FF 05 02 6C 61 0A 93 3C 64 00 FF 2F 00"));
}

// The status bytes 97, 92, 93, B3 and 95 are those of the source, so the channel comes from the
// message and not from the track's number. The merged ticks are 0, 1, 2, 3 and 10, which gives the
// gap of 7 before the last note; the end stands on tick 20, where track 1 ends last.
TEST_F(Type1ToType0Test, EveryChannelMessageKeepsItsChannelTrack1Included) {
  open_source(SmfBuilder(1, 96)
                  .track()
                  .note_on(0, 7, 50, 100)
                  .end_of_track(20)
                  .track()
                  .note_on(1, 2, 60, 100)
                  .note_on(1, 3, 62, 100)
                  .control(1, 3, 7, 90)
                  .end_of_track()
                  .track()
                  .note_on(10, 5, 64, 100)
                  .end_of_track()
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG0.MID");
  ASSERT_EQ(out.track_data.size(), 1u);
  EXPECT_EQ(out.track_data[0],
            normal_hex_text("00 97 32 64 01 92 3C 64 01 93 3E 64 01 B3 07 5A 07 95 40 64 0A FF 2F 00"));
}

// Track 1 gives its notes as well as its meta events, here on channel 5 (status 94). The second
// note follows directly and goes without a status byte.
TEST_F(Type1ToType0Test, AOneTrackFileKeepsItsEventsAndTheirChannel) {
  open_source(SmfBuilder(1, 96)
                  .track()
                  .text(0, 0x03, "Solo")
                  .note_on(0, 4, 60, 100)
                  .note_on(96, 4, 60, 0)
                  .end_of_track()
                  .bytes());
  ASSERT_TRUE(convert(DEFAULTS));
  WrittenFile out = output("SONG0.MID");
  ASSERT_EQ(out.track_data.size(), 1u);
  EXPECT_EQ(out.track_data[0], normal_hex_text("00 FF 03 04 53 6F 6C 6F 00 94 3C 64 60 3C 00 00 FF 2F 00"));
}

TEST_F(Type1ToType0Test, TheDrumTracksNotesPassThroughTheDrumMap) {
  t.dir.write_file("KIT.DRM", drum_file({{36, 35}}, "Kit"));
  open_source(SmfBuilder(1, 96)
                  .track()
                  .end_of_track()
                  .track()
                  .note_on(0, 9, 36, 100)
                  .end_of_track()
                  .track()
                  .note_on(0, 1, 36, 100)
                  .end_of_track()
                  .bytes());
  // The first answer is a track number in this direction, not a channel. Track 2's note 36 becomes
  // 35 (0x23), while the same note in track 3 stays 0x24.
  ASSERT_TRUE(convert("2\rkit\r\r "));
  WrittenFile out = output("SONG0.MID");
  ASSERT_EQ(out.track_data.size(), 1u);
  EXPECT_EQ(out.track_data[0], normal_hex_text("00 99 23 64 00 91 24 64 00 FF 2F 00"));
}

TEST_F(Type1ToType0Test, EscapeOrNoAbandonsBeforeTheOutputIsOpened) {
  // Esc at the first prompt, Esc after a track number, Esc after taking no drum track, and N at
  // the overwrite question, which the old SONG0.MID brings up.
  for (const char* keys : {"\x1b", "2\r\x1b", "\r\x1b", "\r\rN"}) {
    SCOPED_TRACE(keys);
    TestProgram fresh;
    Program& q = fresh.p();
    fresh.dir.write_file("SONG.MID", SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
    fresh.dir.write_file("SONG0.MID", std::string("keep me"));
    check_io(stream_open(q.file.input, q.files, "SONG.MID"));
    ASSERT_TRUE(read_smf_header(q.file.input, q.file.header));
    set_file_defaults(q.file.summary, q.file.walk, q.file.meter, q.file.results, q.file.header);
    q.selection.selected_name = Text("SONG");
    fresh.keys.type(keys);
    convert_to_type0(q);
    check_io(stream_close(q.file.input, q.files));
    EXPECT_EQ(q.toolkit.last_key, KEY_BLANK);
    EXPECT_EQ(fresh.dir.read_file("SONG0.MID"), "keep me");
    EXPECT_EQ(fresh.keys.keys_left(), 0u);
  }
}

TEST_F(Type1ToType0Test, AutomaticModeAsksOnlyForTheNameAndBeforeReplacing) {
  p.shell.auto_mode = true;
  t.dir.write_file("SONG0.MID", std::string("old"));
  open_source(SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  // Enter takes the offered SONG0 and Y replaces it; as in the other direction, there is no drum
  // question and no wait at the end to answer.
  ASSERT_TRUE(convert("\rY"));
  EXPECT_EQ(output("SONG0.MID").track_data.size(), 1u);
  EXPECT_EQ(t.keys.keys_left(), 0u);
}

}  // namespace

namespace {

// The whole program in automatic mode over a folder: each file converted once,
// Enter at each name prompt and nothing else; the outputs do not join the list.
TEST(AutomaticConversionTest, EveryFileOfTheFolderOnceAndNotItsOutputs) {
  TestProgram t(3, {"/CM"});
  t.dir.write_file("SONG.MID",
                   SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_on(0, 9, 36, 64).end_of_track().bytes());
  t.dir.write_file(
      "TUNE.MID",
      SmfBuilder(1, 96).track().tempo(0, 500000).end_of_track().track().note_on(0, 1, 62, 64).end_of_track().bytes());
  t.dir.write_file("NOTMIDI.MID", std::string("not a midi file"));
  // The blank is used before the first name prompt, then one Enter goes to SONG and one to TUNE.
  // NOTMIDI.MID is passed over without a key of its own.
  t.keys.type(" \r\r");
  EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
  EXPECT_EQ(t.keys.keys_left(), 0u);
  // If outputs joined the running list, SONG1 would be converted in its turn and leave a
  // SONG10.MID here.
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"NOTMIDI.MID", "SONG.MID", "SONG1.MID", "TUNE.MID", "TUNE0.MID"}));
  // The meta track and one each for channels 1 and 10.
  EXPECT_EQ(read_written_file(t.dir.read_file("SONG1.MID")).track_data.size(), 3u);
  EXPECT_EQ(read_written_file(t.dir.read_file("TUNE0.MID")).header,
            normal_hex_text("4D 54 68 64 00 00 00 06 00 00 00 01 00 60"));
}

// An output that was there when the run began is in its list: it is replaced
// after Y at the question, and then converted in its turn.
TEST(AutomaticConversionTest, AnOutputInTheListIsReplacedAfterYesAndThenConvertedItself) {
  TestProgram t(3, {"/CM"});
  t.dir.write_file(
      "TUNE.MID",
      SmfBuilder(1, 96).track().tempo(0, 500000).end_of_track().track().note_on(0, 1, 62, 64).end_of_track().bytes());
  t.dir.write_file("TUNE0.MID", std::string("an old output"));
  // After the opening blank, Enter takes TUNE0 for the output and Y replaces the old file. The
  // last Enter is for TUNE0 itself, which by then is a Type 0 file and is offered TUNE01.
  t.keys.type(" \rY\r");
  EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
  EXPECT_EQ(t.keys.keys_left(), 0u);
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"TUNE.MID", "TUNE0.MID", "TUNE01.MID"}));
  // TUNE0 was converted from its new contents: the meta track and channel 2, the one channel
  // TUNE.MID uses.
  EXPECT_EQ(read_written_file(t.dir.read_file("TUNE01.MID")).track_data.size(), 2u);
}

// A disk that fills up while the output is written ends the program through
// the fatal path; the file that was there keeps its old contents.
TEST(ConversionFailureTest, AFullDiskKeepsTheOldOutputFile) {
  TestProgram t;
  // The program works through these services, which wrap those of t, while the test looks at the
  // folder through t.dir directly.
  FaultyFileServices files(t.files);
  Program p(t.keys, files, t.printer);
  for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
  t.dir.write_file("SONG.MID",
                   SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_on(96, 0, 60, 0).end_of_track().bytes());
  t.dir.write_file("SONG1.MID", std::string("the old file"));
  check_io(stream_open(p.file.input, p.files, "SONG.MID"));
  ASSERT_TRUE(read_smf_header(p.file.input, p.file.header));
  set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
  p.selection.selected_name = Text("SONG");
  // Set after the source is in place. Twenty bytes have room for the 14-byte file header but not
  // for a track's 8-byte chunk header after it, so the output cannot be completed.
  files.disk_space = 20;
  t.keys.type("\r\rY");
  // The disk's error number comes back as the program's exit code. Y was typed first, so the old
  // file survives even though its replacement had been agreed to.
  EXPECT_EQ(run_until_end(p, [&] { convert_to_type1(p); }), ENOSPC);
  check_io(stream_close(p.file.input, p.files));
  EXPECT_EQ(t.dir.read_file("SONG1.MID"), "the old file");
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"SONG.MID", "SONG1.MID"}));
}

}  // namespace
