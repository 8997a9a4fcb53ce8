/*
 * Converts built songs, cut tracks, long sources and a corpus between Type 0 and Type 1, and
 * checks the bytes written, the report's counts and what is left in the folder. A test puts
 * SONG.MID into a TestProgram's folder, scans it with an EngineConversion and writes the result
 * with a DrumMap; two tests then run the screen's conversion on the same source and compare the
 * two files. The scan must come before the write, and filters are set in the Program before the
 * scan, because the write is not given the Program. Full disks and counts of scratch files come
 * from wrappers around the TestProgram's file services.
 */
#include "convert/type_conversion.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "setup/drum_map.h"
#include "setup/filters.h"
#include "smf/smf_builder.h"
#include "support/conversion_fixture.h"
#include "support/corpus.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// The counts of a report that are not 0, in a fixed order.
std::string report_text(const ConversionReport& r) {
  // Leaving out the zeros makes an expected string strict as well as short: a count that should
  // have stayed 0 adds words to the text and the comparison fails.
  std::string out;
  auto add = [&](const char* name, int64_t value) {
    if (value == 0) return;
    if (!out.empty()) out += ", ";
    out += name + std::string(" ") + std::to_string(value);
  };
  add("tracks", r.tracks_written);
  add("events", r.events_written);
  // Categories are numbered from 1, so index 0 of filtered_out is not shown. The colon belongs to
  // the name: one event dropped by category 9 reads "filtered 9: 1".
  for (int k = 1; k <= CATEGORY_COUNT; ++k) add(("filtered " + std::to_string(k) + ":").c_str(), r.filtered_out[k]);
  add("passed over", r.tracks_passed_over);
  add("song tracks", r.tracks_merged_for_song_events);
  add("song track messages", r.channel_messages_of_song_tracks);
  add("eot added", r.ends_of_track_added);
  add("renumbered", r.notes_renumbered);
  add("system", r.system_messages_dropped);
  add("damaged", r.damaged_events_cut);
  add("stray", r.stray_data_bytes);
  return out;
}

// Builds a drum map file in which one note is changed. Byte 80 + n holds the new number of note n,
// and the table starts with each note mapped to itself; drum_file(35, 36) then puts 36 in byte
// 115. The from note must be below 128, or the write lands behind the table.
Bytes drum_file(uint8_t from, uint8_t to) {
  Bytes file(DRUM_FILE_SIZE, ' ');
  file[79] = 0x1A;
  for (int n = 0; n < 128; ++n) file[80 + n] = static_cast<uint8_t>(n);
  file[80 + from] = to;
  return file;
}

// One source with its settings given twice, as values for the engine and as keys for the screen.
// The two forms must be kept in step by hand, or the byte comparison fails for a reason that has
// nothing to do with the conversion.
struct ReportCase {
  const char* name;
  Bytes source;
  std::vector<int> filtered;  // categories; every other one is allowed
  // A channel for a Type 0 source and a track for a Type 1 source. The engine counts channels from
  // 0 while the prompt counts from 1, so 9 here goes with "10" in the keys; tracks count from 1 in
  // both, so 2 goes with "2".
  int16_t drum_stream;        // with a map of drum_from to drum_to
  uint8_t drum_from, drum_to;
  const char* screen_keys;  // the same settings typed at the screen's prompts
  const char* report;
  // Compared with the engine's counting.copied_meta_lines, which is not part of the report text.
  int meta_lines;
};

// Two sources of each type. The first of each pair mixes filters, a drum map and a dropped system
// message; the second has damaged data and neither filter nor drum map, so its counts come from
// the damage alone.
std::vector<ReportCase> report_cases() {
  // The event counts include one End of Track for each output track. First case: nine channel and
  // tempo events, less three filtered, plus three ends make 9. Third case: eleven events in the
  // first three tracks without the F8, less two filtered and one song track message, plus one end
  // make 9. In the third case only the two messages for note 36 in track 2 that start and stop it
  // are renumbered.
  return {
      {"Type 0: filters, drum map, a system message, a stray byte, a second track announced",
       SmfBuilder(0, 96)
           .track_count(2)
           .track()
           .event(0, "40 7F")  // a data byte before any status
           .tempo(0, 500000)
           .program(0, 0, 5)
           .control(0, 0, 7, 100)
           .note_on(0, 9, 35, 100)
           .note_on(0, 0, 60, 100)
           .pitch_wheel(10, 0, 0, 64)
           .event(10, "F8")
           .note_on(10, 9, 38, 0)
           .note_on(10, 9, 35, 0)
           .note_on(10, 0, 60, 0)
           .end_of_track(333)  // tick 383, where every output track ends
           .bytes(),
       {1, 2, 9},
       9,
       35,
       36,
       "10\rDRUMS\r\r ",
       "tracks 3, events 9, filtered 1: 1, filtered 2: 1, filtered 9: 1, passed over 1, renumbered 2, system 1, "
       "stray 1",
       1},
      {"Type 0: an event cut by the end of the file, no End of Track",
       SmfBuilder(0, 96)
           .track()
           .note_on(0, 0, 60, 100)
           .note_on(96, 0, 60, 0)
           .raw("00 FF 01 10 41 42")  // 16 bytes announced, 2 there
           .bytes(),
       {},
       NO_DRUM_STREAM,
       0,
       0,
       "\r\r ",
       "tracks 2, events 4, eot added 1, damaged 1",
       0},
      {"Type 1: drum track, filters, a song track, a track passed over",
       SmfBuilder(1, 96)
           .track()
           .tempo(0, 500000)
           .note_on(0, 0, 60, 100)
           .note_on(96, 0, 60, 0)
           .event(0, "F8")
           .end_of_track(104)
           .track()
           .note_on(0, 1, 36, 100)
           .channel_pressure(0, 1, 40)
           .note_on(0, 2, 38, 100)
           .key_pressure(0, 1, 36, 20)
           .note_on(96, 1, 36, 0)
           .note_on(0, 2, 38, 0)
           .end_of_track()
           .track()
           .text(0, 0x05, "la")
           .note_off(0, 3, 60)
           .end_of_track()
           .track()
           .text(0, 0x03, "Name alone")
           .end_of_track()
           .bytes(),
       {6, 16},
       2,
       36,
       35,
       "2\rDRUMS\r\r ",
       "tracks 1, events 9, filtered 6: 1, filtered 16: 1, passed over 1, song tracks 1, song track messages 1, "
       "renumbered 2, system 1",
       2},
      {"Type 1: a stray byte and an event cut by its chunk's end",
       SmfBuilder(1, 96)
           .track()
           .event(0, "40 7F")
           .note_on(0, 0, 60, 100)
           .note_on(10, 0, 60, 0)
           .raw("00 F0 20 01 02")  // 32 bytes announced, 2 there
           .track()
           .note_on(0, 1, 64, 100)
           .note_on(10, 1, 64, 0)
           .end_of_track()
           .bytes(),
       {},
       NO_DRUM_STREAM,
       0,
       0,
       "\r\r ",
       "tracks 1, events 5, eot added 1, damaged 1, stray 1",
       0},
  };
}

// Each case is converted by the engine, with no Program behind it, and by the
// screen with the same settings typed at its prompts: the report counts what
// the engine did, and both write the same bytes.
TEST(TypeConversionTest, TheReportCountsEachKindOfChangeAndTheBytesAreTheScreens) {
  // The engine writes ENGINE.MID first and the screen works on the same SONG.MID afterwards, so
  // that both outputs stand side by side in one folder.
  for (const ReportCase& c : report_cases()) {
    SCOPED_TRACE(c.name);
    TestProgram t;
    Program& p = t.p();
    // Every category is opened first, so that the start values of the filters have no say and
    // c.filtered alone decides what is dropped.
    for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
    for (int k : c.filtered) p.file.filters.allowed[k] = false;
    t.dir.write_file("SONG.MID", c.source);
    // The screen loads this file by the name typed at its prompt; the engine gets the same map
    // built in memory below.
    t.dir.write_file("DRUMS.DRM", drum_file(c.drum_from, c.drum_to));

    EngineConversion engine;
    ASSERT_TRUE(engine.scan(p, "SONG.MID"));
    DrumMap map;
    // The map is reset before the one note is changed, so the other notes do not depend on what a
    // new DrumMap holds.
    reset_drum_map(map);
    map.notes[c.drum_from] = c.drum_to;
    ConversionReport report = engine.write(t.files, "ENGINE.MID", map, c.drum_stream);
    EXPECT_EQ(report_text(report), c.report);
    EXPECT_EQ(engine.counting.copied_meta_lines, c.meta_lines);
    EXPECT_EQ(report_text(engine.writer.report), c.report) << "the writer's own record";
    // This must come before the screen's run, which adds its own output to the folder. A hidden or
    // temporary file left by the engine would appear in the list.
    EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"DRUMS.DRM", "ENGINE.MID", "SONG.MID"})) << "nothing else stays";

    open_as_selected(p, "SONG");
    t.keys.type(c.screen_keys);
    ASSERT_TRUE(run_conversion(p));
    // The digit in the name is the type written: a Type 0 source gives SONG1.MID and a Type 1
    // source gives SONG0.MID.
    const char* screen_name = p.file.header.format == 0 ? "SONG1.MID" : "SONG0.MID";
    ASSERT_TRUE(t.dir.exists(screen_name));
    std::string engine_bytes = t.dir.read_file("ENGINE.MID");
    // Without this check two empty files would pass as equal.
    EXPECT_FALSE(engine_bytes.empty());
    EXPECT_EQ(engine_bytes, t.dir.read_file(screen_name));
  }
}

// A failed write leaves neither the new file nor a hidden one, and an old
// file of the name stays as it was.
TEST(TypeConversionTest, AFailedWriteLeavesTheOldFileAndNothingElse) {
  // Both source types are tried, since the two directions lay out their output differently:
  // several tracks from Type 0, one from Type 1.
  for (int format : {0, 1}) {
    SCOPED_TRACE(format);
    TestProgram t;
    Program& p = t.p();
    SmfBuilder source(static_cast<uint16_t>(format), 96);
    source.track().tempo(0, 500000);
    // 8,000 note events of at least three bytes each (delta time, note, velocity) make over 24,000
    // bytes, twice the disk space allowed below, so the disk fills in the middle of the output and
    // not at its end.
    for (int k = 0; k < 4000; ++k) source.note_on(1, 0, 60, 100).note_on(1, 0, 60, 0);
    source.end_of_track();
    t.dir.write_file("SONG.MID", source.bytes());
    t.dir.write_file("OUT.MID", std::string("old"));

    EngineConversion engine;
    ASSERT_TRUE(engine.scan(p, "SONG.MID"));
    // The limit is wrapped around the services after the scan, so that reading the source is not
    // touched and the failure falls in the write.
    FaultyFileServices full(t.files);
    full.disk_space = 12000;
    DrumMap map;
    reset_drum_map(map);
    EXPECT_THROW(engine.write(full, "OUT.MID", map), IoFailure);
    // The exception must not leave the output's handle set, or it would still look like an open
    // file.
    EXPECT_EQ(engine.output.file, NO_FILE);
    EXPECT_EQ(t.dir.read_file("OUT.MID"), "old");
    EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"OUT.MID", "SONG.MID"}));
  }
}

// The events of a track cut at each of its last bytes, by its chunk's length
// or by the end of the file: those well inside it are read from the image,
// those near the end with the checked reader, and the outputs are the ones the
// conversions wrote when every event took the checked reader.
TEST(TypeConversionTest, EventsAtEveryDistanceFromATracksEndAreCopiedAsBefore) {
  // Nine events on channels 0 and 1, 34 bytes, with no End of Track. By delta times they fall on
  // ticks 0, 0, 10, 10, 15, 143, 153, 153 and 280. Two of them, 0A 3C 00 and 7F 3E 00, have no
  // status byte and use the one before, so a cut also meets running status.
  const Bytes events = hex_bytes(
      "00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 90 3E 30 7F 3E 00");
  struct Case {
    uint16_t format;
    // Goes from 0 to 9, which reaches back through the last three events: 7F 3E 00, then 00 90 3E
    // 30, then 0A 91 40 00.
    uint32_t cut;        // bytes of the track's data left out
    bool file_cut;       // from the file, the chunk's length still counting them; else from the chunk's length
    const char* tracks;  // the output after its header
  };
  // A cut event is dropped, but a delta time read in full before the cut still counts. With 1 or 2
  // bytes cut, 7F is left, so the end stays at tick 280 (82 18) and the last track ends in 7F FF
  // 2F 00. With 3 bytes cut, 7F is gone too and the end moves to tick 153 (81 19). With 8 or 9
  // cut, the 0A before the lost note still brings the end to 153. Cutting the file gives the same
  // output as cutting the chunk, so the second half repeats the first.
  const Case cases[] = {
      {0, 0, false,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 18 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F 3E 00 00 FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 1, false,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 2, false,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 3, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 00 FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 4, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 5, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 6, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 7, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 8, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 0F 00 91 40 50 0A 3C 00 05 C1 05 81 0A FF 2F 00"},
      {0, 9, false,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 0F 00 91 40 50 0A 3C 00 05 C1 05 81 0A FF 2F 00"},
      {1, 0, false,
       "4D 54 72 6B 00 00 00 26 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F 3E 00 00 FF 2F 00"},
      {1, 1, false,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F FF 2F 00"},
      {1, 2, false,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F FF 2F 00"},
      {1, 3, false,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 00 FF 2F 00"},
      {1, 4, false,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 5, false,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 6, false,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 7, false,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 8, false,
       "4D 54 72 6B 00 00 00 1B 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A FF 2F 00"},
      {1, 9, false,
       "4D 54 72 6B 00 00 00 1B 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A FF 2F 00"},
      {0, 0, true,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 18 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F 3E 00 00 FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 1, true,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 2, true,
       "4D 54 72 6B 00 00 00 05 82 18 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 7F FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 7F FF 2F 00"},
      {0, 3, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 15 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A 90 "
       "3E 30 00 FF 2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 4, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 5, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 6, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 7, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 13 00 91 40 50 0A 3C 00 05 C1 05 81 0A 91 40 00 00 FF 2F 00"},
      {0, 8, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 0F 00 91 40 50 0A 3C 00 05 C1 05 81 0A FF 2F 00"},
      {0, 9, true,
       "4D 54 72 6B 00 00 00 05 81 19 FF 2F 00 4D 54 72 6B 00 00 00 11 00 90 3C 40 0A B0 07 64 81 05 E0 00 40 0A FF "
       "2F 00 4D 54 72 6B 00 00 00 0F 00 91 40 50 0A 3C 00 05 C1 05 81 0A FF 2F 00"},
      {1, 0, true,
       "4D 54 72 6B 00 00 00 26 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F 3E 00 00 FF 2F 00"},
      {1, 1, true,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F FF 2F 00"},
      {1, 2, true,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 7F FF 2F 00"},
      {1, 3, true,
       "4D 54 72 6B 00 00 00 23 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "90 3E 30 00 FF 2F 00"},
      {1, 4, true,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 5, true,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 6, true,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 7, true,
       "4D 54 72 6B 00 00 00 1F 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A 91 40 00 00 "
       "FF 2F 00"},
      {1, 8, true,
       "4D 54 72 6B 00 00 00 1B 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A FF 2F 00"},
      {1, 9, true,
       "4D 54 72 6B 00 00 00 1B 00 90 3C 40 00 91 40 50 0A 3C 00 00 B0 07 64 05 C1 05 81 00 E0 00 40 0A FF 2F 00"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", " << c.cut << " bytes cut from the "
                                    << (c.file_cut ? "file" : "chunk"));
    SmfBuilder source(c.format, 96);
    // In the Type 1 source the events stand in the second track, behind one that holds nothing but
    // its End of Track. The output still has a single track.
    if (c.format == 1) source.track().end_of_track();
    const auto length = static_cast<uint32_t>(events.size());
    // The two cuts differ in what lies behind the last usable byte. With a shorter chunk length
    // the remaining bytes are still in the file, and a reader that ignored the length would take
    // them as events; with a file cut there is nothing left to read.
    source.track().chunk_length(c.file_cut ? length : length - c.cut);
    source.raw(Bytes(events.begin(), events.end() - (c.file_cut ? c.cut : 0)));
    TestProgram t;
    Program& p = t.p();
    // The expected bytes hold all the events that were not cut, so these filters must let notes,
    // control, program and pitch wheel messages through.
    set_filter_start_values(p.file.filters);
    t.dir.write_file("SONG.MID", source.bytes());
    EngineConversion engine;
    ASSERT_TRUE(engine.scan(p, "SONG.MID"));
    DrumMap map;
    reset_drum_map(map);
    engine.write(t.files, "OUT.MID", map);
    std::string out = t.dir.read_file("OUT.MID");
    // The header chunk is 14 bytes: a name of 4, a length of 4 and 6 of data. The assertion also
    // keeps the subtraction in the next check from wrapping round when the output is shorter.
    ASSERT_GT(out.size(), 14u);
    EXPECT_EQ(hex_text(reinterpret_cast<const uint8_t*>(out.data()) + 14, out.size() - 14), c.tracks);
  }
}

// Counts the scratch files opened: a track split opens one only where memory runs short.
class ScratchCountingFiles : public ForwardingFileServices {
 public:
  explicit ScratchCountingFiles(FileServices& real) : ForwardingFileServices(real) {}
  int scratch_files = 0;
  // The count goes up before the call is passed on, so an attempt that fails is counted too.
  int open_scratch(FileHandle& handle) override {
    ++scratch_files;
    return real_.open_scratch(handle);
  }
};

// A Type 0 source whose channel tracks run over several memory blocks.
Bytes long_type0_source() {
  // Channels 0 and 1 get 40,000 messages each and channel 2 gets 13,334, one for every third k. At
  // three bytes or more a message, the channel tracks come to at least 280,002 bytes. The
  // remainders by 100 and 128 keep the data bytes below 128.
  SmfBuilder source(0, 96);
  source.track().tempo(0, 500000);
  for (int k = 0; k < 40000; ++k) {
    source.note_on(1, 0, static_cast<uint8_t>(k % 100), 100).note_on(0, 1, 60, 0);
    if (k % 3 == 0) source.control(0, 2, 7, static_cast<uint8_t>(k % 128));
  }
  // Belongs to no channel, so it adds no further track: the output has three channel tracks and
  // the one before them.
  source.sysex(0, hex_bytes("7E 7F 09 01 F7"));
  source.end_of_track();
  return source.bytes();
}

// Writes the Type 1 file of SONG.MID with the scratch memory given.
ConversionReport split_with_memory(TestProgram& t, FileServices& files, const std::string& name, int32_t memory) {
  // Calls write_type1_file directly, because engine.write as used elsewhere here takes no memory
  // bound. The source must be Type 0 and already stand in the folder as SONG.MID.
  EngineConversion engine;
  // EXPECT and not ASSERT, since a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(engine.scan(t.p(), "SONG.MID"));
  DrumMap map;
  reset_drum_map(map);
  ConversionReport report;
  // The source is still open when the write fails, so it is closed here before the failure goes on
  // to the caller; the full disk test counts descriptors right after. Closing goes through t.files
  // and not through the services under test.
  try {
    report =
        write_type1_file(engine, engine.writer, engine.output, DrumChoice{map, NO_DRUM_STREAM}, files, name, memory);
  } catch (const IoFailure&) {
    check_io(engine.close(t.files));
    throw;
  }
  check_io(engine.close(t.files));
  return report;
}

// The channel tracks are kept in memory up to the bound and spilled to
// scratch files beyond it; the file and the report are the same either way.
TEST(TypeConversionTest, ATrackSplitWritesTheSameFileWhereverMemoryRunsShort) {
  TestProgram t;
  set_filter_start_values(t.p().file.filters);
  t.dir.write_file("SONG.MID", long_type0_source());
  ScratchCountingFiles in_memory(t.files);
  // The result with the normal bound is the reference for the smaller ones, and the count of 0
  // below shows that it really was made without scratch files.
  const std::string expected_report = report_text(split_with_memory(t, in_memory, "ALL.MID", SCRATCH_MEMORY_BOUND));
  EXPECT_EQ(in_memory.scratch_files, 0) << "tracks that fit the memory need no scratch file";
  const std::string expected = t.dir.read_file("ALL.MID");
  ASSERT_EQ(read_written_file(expected).tracks, 4u);
  // track_data is hex text at about three characters a byte, hence the factor 3. The first channel
  // track has to be longer than one block, or the bounds below would not split it.
  ASSERT_GT(read_written_file(expected).track_data[1].size(), 3u * SCRATCH_BLOCK_SIZE) << "hex of a track over a block";
  // No memory at all, then one block, then two: the tracks spill from the start or after part of
  // them has been kept. OUT.MID is replaced in each round.
  for (int32_t memory : {0, SCRATCH_BLOCK_SIZE, 2 * SCRATCH_BLOCK_SIZE}) {
    SCOPED_TRACE("memory " + std::to_string(memory));
    ScratchCountingFiles files(t.files);
    EXPECT_EQ(report_text(split_with_memory(t, files, "OUT.MID", memory)), expected_report);
    EXPECT_GT(files.scratch_files, 0);
    EXPECT_EQ(t.dir.read_file("OUT.MID"), expected);
  }
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"ALL.MID", "OUT.MID", "SONG.MID"}));
}

// A full disk while the tracks spill to scratch files, or while they are
// copied into place, leaves no new file and the old one as it was.
TEST(TypeConversionTest, AFullDiskWhileTracksSpillLeavesTheOldFile) {
  // The disk fills at different stages. With 0 the first write fails, and even 250,000 is less
  // than the 280,002 bytes that the finished channel tracks need, so none of the three can
  // succeed.
  for (int space : {0, 70000, 250000}) {
    SCOPED_TRACE("disk space " + std::to_string(space));
    TestProgram t;
    set_filter_start_values(t.p().file.filters);
    t.dir.write_file("SONG.MID", long_type0_source());
    t.dir.write_file("OUT.MID", std::string("old"));
    ScratchCountingFiles counting(t.files);
    // The order of the wrappers matters: the faulty services lie outside and the counter inside,
    // so the counter sees the scratch files that the faulty layer lets through.
    FaultyFileServices full(counting);
    full.disk_space = space;
    // Counts the entries of /proc/self/fd, which Linux keeps for the process's open descriptors.
    // Listing the folder opens one descriptor itself, but it is in both counts and cancels out.
    const auto open_descriptors = [] {
      return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator{});
    };
    const auto descriptors_before = open_descriptors();
    EXPECT_THROW(split_with_memory(t, full, "OUT.MID", SCRATCH_BLOCK_SIZE), IoFailure);
    // Shows that the failure came after spilling had begun; otherwise the descriptor check would
    // prove nothing about scratch files.
    EXPECT_GT(counting.scratch_files, 0);
    EXPECT_EQ(open_descriptors(), descriptors_before) << "every scratch file is closed";
    EXPECT_EQ(t.dir.read_file("OUT.MID"), "old");
    EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"OUT.MID", "SONG.MID"}));
  }
}

// A Type 0 source is read once for all the tracks it gives, not once per track.
TEST(TypeConversionTest, AType0SourceIsReadOnceForAllItsTracks) {
  SmfBuilder source(0, 96);
  source.track();
  // k % 4 spreads the notes evenly over channels 0 to 3, mixed event by event, so that each
  // channel's track draws on the whole length of the source. With the track before them that makes
  // the five tracks expected.
  for (int k = 0; k < 20000; ++k) source.note_on(0, static_cast<uint8_t>(k % 4), 60, 100).note_on(1, 0, 60, 0);
  source.sysex(0, hex_bytes("7E 7F 09 01 F7"));
  source.end_of_track();
  const Bytes bytes = source.bytes();
  TestProgram t;
  Program& p = t.p();
  set_filter_start_values(p.file.filters);
  t.dir.write_file("SONG.MID", bytes);
  EngineConversion engine;
  ASSERT_TRUE(engine.scan(p, "SONG.MID"));
  DrumMap map;
  reset_drum_map(map);
  // Taken after the scan, which reads the file as well, so that the difference covers the write
  // alone.
  const uint32_t refills = engine.input.refills;
  ConversionReport report = engine.write(t.files, "OUT.MID", map);
  EXPECT_EQ(report.tracks_written, 5);
  // Blocks of the large size over the file, and a few more where the reader
  // moves back to the track's start.
  const uint32_t one_pass = static_cast<uint32_t>(bytes.size()) / INPUT_BLOCK_LARGE + 4;
  // One reading per track would take about five times the blocks of a single pass.
  EXPECT_LE(engine.input.refills - refills, one_pass);
}

namespace fs = std::filesystem;

const fs::path CORPUS = corpus_folder();

// Lists the corpus from the tab-separated manifest: field 8 is the folder and field 0 the file
// name, so a row with fewer than nine fields is left out. A manifest that cannot be opened gives
// an empty list and no error; the test then fails on its minimum number of conversions.
std::vector<fs::path> corpus_files() {
  std::vector<fs::path> files;
  std::ifstream manifest(CORPUS / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the column names
  while (std::getline(manifest, line)) {
    std::vector<std::string> fields;
    std::stringstream in(line);
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    if (fields.size() >= 9) files.push_back(CORPUS / fields[8] / fields[0]);
  }
  return files;
}

// Opened in binary so that no byte is translated. A file that cannot be opened gives an empty
// string.
std::string file_bytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The settings a corpus file is converted with: the automatic run's, and a drum
// map on a channel or track that most files use, with filters of their own.
struct CorpusSetting {
  const char* name;
  bool automatic;
  std::vector<int> filtered;
  // Both are kept because the source's type, known only after the scan, decides which one applies.
  // The keys below are split by type for the same reason.
  int16_t drum_channel, drum_track;  // the engine's values
  const char* type0_keys;
  const char* type1_keys;
};

// The second setting names the same drum stream for engine and screen: channel 9 is typed as 10,
// track 2 as 2. The first uses no drum map, and its keys are a single Enter.
const CorpusSetting CORPUS_SETTINGS[] = {
    {"automatic, start filters", true, {7}, NO_DRUM_STREAM, NO_DRUM_STREAM, "\r", "\r"},
    {"drum map, filters 1 3 9 14", false, {1, 3, 9, 14}, 9, 2, "10\rDRUMS\r\r ", "2\rDRUMS\r\r "},
};

TEST(TypeConversionTest, TheEngineWritesTheScreensBytesForEveryCorpusFile) {
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  Bytes drums = drum_file(35, 36);
  // Together with 35 to 36 above, the pair 36 to 35 makes a swap, so a note sent through the map
  // twice would come back unchanged and the bytes would differ.
  for (auto [from, to] : {std::pair{38, 40}, {42, 44}, {36, 35}}) drums[80 + from] = static_cast<uint8_t>(to);
  int converted = 0;
  int64_t renumbered = 0;
  for (const fs::path& file : corpus_files()) {
    std::string bytes = file_bytes(file);
    for (const CorpusSetting& setting : CORPUS_SETTINGS) {
      SCOPED_TRACE(file.string() + ", " + setting.name);
      TestProgram t;
      Program& p = t.p();
      for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
      for (int k : setting.filtered) p.file.filters.allowed[k] = false;
      p.shell.auto_mode = setting.automatic;
      t.dir.write_file("SONG.MID", bytes);
      t.dir.write_file("DRUMS.DRM", drums);

      EngineConversion engine;
      // A file that the scan refuses is skipped and not counted, which is why the total is checked
      // at the end.
      if (!engine.scan(p, "SONG.MID")) continue;
      const bool type0 = engine.header.format == 0;
      DrumMap map;
      reset_drum_map(map);
      // Loaded from the same DRUMS.DRM that the keys name at the screen. In the automatic setting
      // the map stays as reset and is used on no stream.
      if (!setting.automatic) load_drum_map(map, t.files, Text("DRUMS"));
      ConversionReport report =
          engine.write(t.files, "ENGINE.MID", map, type0 ? setting.drum_channel : setting.drum_track);

      // Opens the source for the screen as a listed file; the selected name next to it is given
      // without .MID.
      ASSERT_TRUE(EngineConversion::open_as_listed(p.file, p.files, "SONG.MID"));
      p.selection.selected_name = Text("SONG");
      t.keys.type(type0 ? setting.type0_keys : setting.type1_keys);
      ASSERT_TRUE(run_conversion(p));
      const char* screen_name = type0 ? "SONG1.MID" : "SONG0.MID";
      ASSERT_TRUE(t.dir.exists(screen_name));
      // An assertion, so the first differing file ends the test instead of filling the output with
      // more.
      ASSERT_EQ(t.dir.read_file("ENGINE.MID"), t.dir.read_file(screen_name));
      EXPECT_EQ(report_text(report), report_text(p.file.writer.report));
      renumbered += report.notes_renumbered;
      ++converted;
    }
  }
  // A file counts once for each setting, so more than 200 conversions need at least 101 files that
  // the scan accepts.
  EXPECT_GT(converted, 200);
  // If the drum settings were lost on both sides, the outputs would still match; this total shows
  // that notes really were renumbered.
  EXPECT_GT(renumbered, 1000) << "the drum settings reach the drum map";
}

}  // namespace
