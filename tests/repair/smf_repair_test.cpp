// Damaged files, one kind of damage each: what check names (kind, byte
// offset, track) and the file repair writes for it.
#include "repair/smf_repair.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "smf/smf_builder.h"

namespace {

// The layout of the one-track files below: the header, the track chunk at 14
// with its length at 18, its events from 22.
constexpr int64_t TRACK_LENGTH_AT = 18;
// The header chunk takes 8 bytes of type and length and 6 of data, so the track chunk begins at
// 14, and its own type and length take 8 more. This is the delta time of the first event; with a
// one-byte delta its status byte is at 23.
constexpr int64_t EVENTS_AT = 22;

// Leaves the track open, so a caller appends the events, sound or damaged, and closes it or not.
// The builder is moved out before the temporary ends with the return statement, so the caller
// holds a builder of its own.
SmfBuilder one_track(uint16_t format = 1) { return std::move(SmfBuilder(format, 96).track()); }

// A note, then the End of Track: what most repairs below give back.
Bytes sound_file(uint16_t format = 1) {
  // 34 bytes with the header: the note on at 22, the note off at 26 and the End of Track at 30.
  // The offsets 30 and 34 in the tables below come from this layout.
  return one_track(format).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();
}

// Works on a copy, so the sound file handed in can still serve as the expected repair in the same
// row.
Bytes with_prefix(const Bytes& prefix, const Bytes& file) {
  Bytes out = prefix;
  out.insert(out.end(), file.begin(), file.end());
  return out;
}

// Puts the file unchanged into the data chunk of a RIFF container of form RMID, so that repair has
// to cut out the inner bytes to give the sound file back.
Bytes riff_wrapped(const Bytes& smf) {
  // RIFF sizes have their lowest byte first, the reverse of the lengths inside a MIDI file: 46 is
  // written 2E 00 00 00.
  auto le32 = [](Bytes& out, size_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  Bytes out{'R', 'I', 'F', 'F'};
  // The outer size counts what follows it: 4 bytes for RMID, 8 for the data chunk's type and
  // length, and the file. For the 34 bytes of the sound file that is 46, and the inner size is 34.
  le32(out, 4 + 8 + smf.size());
  out.insert(out.end(), {'R', 'M', 'I', 'D', 'd', 'a', 't', 'a'});
  le32(out, smf.size());
  out.insert(out.end(), smf.begin(), smf.end());
  return out;
}

// One row of either table. A row from allowed() leaves the repaired bytes empty, because its test
// compares the repair with the source file instead.
struct Damage {
  const char* name;
  Bytes file;
  // The one problem the row is about. Check may find others in the same file, and the tests accept
  // them.
  ProblemKind kind;
  // Counted from 0 in the file as given. The byte meant depends on the kind: a cut event is placed
  // at its delta time, a meta event of wrong length at its FF, a high data byte at that byte
  // itself. For 90 3C 80 after a one-byte delta at 22, the status is at 23, the note at 24 and the
  // velocity at 25, so the row expects 25.
  int64_t offset;
  // Tracks count from 1. NO_TRACK goes with problems of the header, the wrapper, bytes between
  // chunks or an unknown chunk.
  int track;
  Bytes repaired;  // what repair writes; the source itself when it has no error
};

// clang-format off
std::vector<Damage> damages() {
  // The expected repair of each row whose damage can be undone or dropped without touching the
  // note. The whole file is compared, so a repair that loses the note, shifts it or leaves a wrong
  // chunk length fails the row.
  const Bytes sound = sound_file();
  // Repairs differ by what can be saved. A velocity of 0x80 becomes 127, but an event with note
  // number 0xBC is dropped. A 4-byte tempo keeps its first three bytes, 07 A1 20, which is 500000;
  // a 2-byte time signature is dropped. The two tracks of the Type 0 file are merged by absolute
  // tick: notes on at 0 and 48, off at 96 and 144, so every delta after the first is 48. An event
  // found after the End of Track moves in front of it.
  return {
      {"a Macintosh header before MThd", with_prefix(Bytes(128, 0), sound),
       ProblemKind::header_not_at_start, 0, NO_TRACK, sound},
      {"a RIFF wrapper", riff_wrapped(sound), ProblemKind::riff_wrapper, 0, NO_TRACK, sound},
      {"the file ends inside the header", hex_bytes("4D546864 00000006 0001"), ProblemKind::file_too_short, 10,
       NO_TRACK, SmfBuilder(1, 96).bytes()},
      {"a header chunk of 10 bytes", one_track().header_length(10).note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                         .end_of_track().bytes(),
       ProblemKind::header_length, 4, NO_TRACK, sound},
      {"format word 0x7401", SmfBuilder(0x7401, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                 .end_of_track().bytes(),
       ProblemKind::format, 8, NO_TRACK, sound_file(0)},
      {"0 ticks per quarter note", SmfBuilder(1, 0).track().note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                       .end_of_track().bytes(),
       ProblemKind::division, 12, NO_TRACK, sound},
      {"a header that announces 3 tracks", one_track().track_count(3).note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                               .end_of_track().bytes(),
       ProblemKind::track_count, 10, NO_TRACK, sound},
      {"a Type 0 file of two tracks", SmfBuilder(0, 96)
                                          .track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track()
                                          .track().note_on(48, 1, 62, 64).note_off(96, 1, 62).end_of_track()
                                          .bytes(),
       ProblemKind::type_0_tracks, 8, NO_TRACK,
       SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_on(48, 1, 62, 64).note_off(48, 0, 60)
           .note_off(48, 1, 62).end_of_track().bytes()},
      {"a track chunk tagged mTrk", SmfBuilder(1, 96).track("mTrk").note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                        .end_of_track().bytes(),
       ProblemKind::chunk_type, 14, 1, sound},
      {"a chunk length far past the end of the file",
       one_track().chunk_length(0x7FFFFFF0).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::chunk_past_end, TRACK_LENGTH_AT, 1, sound},
      {"a chunk length of 0 before real events",
       one_track().chunk_length(0).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::chunk_length, TRACK_LENGTH_AT, 1, sound},
      {"three bytes after the last chunk", one_track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track()
                                               .trailing({0x1A, 0x1A, 0x1A}).bytes(),
       ProblemKind::bytes_outside_chunks, 34, NO_TRACK, sound},
      {"no End of Track before the next track", SmfBuilder(1, 96)
                                                    .track().note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                                    .track().note_on(0, 1, 62, 64).note_off(96, 1, 62).end_of_track()
                                                    .bytes(),
       ProblemKind::missing_end_of_track, 30, 1,
       SmfBuilder(1, 96)
           .track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track()
           .track().note_on(0, 1, 62, 64).note_off(96, 1, 62).end_of_track()
           .bytes()},
      {"a note after the End of Track", one_track().note_on(0, 0, 60, 64).end_of_track().note_off(96, 0, 60)
                                            .end_of_track().bytes(),
       ProblemKind::bytes_after_end_of_track, 30, 1, sound},
      {"bytes after the End of Track that are no event",
       one_track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().raw("00 90").bytes(),
       ProblemKind::bytes_after_end_of_track, 34, 1, sound},
      {"the file ends inside a note on", one_track().note_on(0, 0, 60, 64).note_off(96, 0, 60).raw("00 90 3C").bytes(),
       ProblemKind::event_cut, 30, 1, sound},
      {"a velocity of 0x80", one_track().event(0, "90 3C 80").note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::data_byte_high, 25, 1,
       one_track().note_on(0, 0, 60, 127).note_off(96, 0, 60).end_of_track().bytes()},
      {"a note number of 0xBC", one_track().event(0, "90 BC 40").note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                    .end_of_track().bytes(),
       ProblemKind::data_byte_high, 24, 1, sound},
      {"a data byte before any status", one_track().event(0, "3C 40").note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                            .end_of_track().bytes(),
       ProblemKind::running_status_without_status, 23, 1, sound},
      {"running status after a system exclusive message",
       one_track().note_on(0, 0, 60, 64).sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).event(96, "3C 00")
           .end_of_track().bytes(),
       ProblemKind::running_status_after_sysex, 35, 1,
       one_track().note_on(0, 0, 60, 64).sysex(0, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).note_on(96, 0, 60, 0)
           .end_of_track().bytes()},
      {"a timing clock byte", one_track().note_on(0, 0, 60, 64).event(0, "F8").note_off(96, 0, 60).end_of_track()
                                  .bytes(),
       ProblemKind::system_message_in_file, 27, 1, sound},
      {"a MIDI time code message with its data byte",
       one_track().note_on(0, 0, 60, 64).event(0, "F1 20").note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::system_message_in_file, 27, 1, sound},
      {"a delta time of 5 bytes", one_track().note_on(0, 0, 60, 64).raw("80 80 80 80 60 80 3C 00").end_of_track()
                                      .bytes(),
       ProblemKind::number_too_long, 26, 1, sound},
      {"a tempo of 4 bytes", one_track().event(0, "FF 51 04 07 A1 20 00").note_on(0, 0, 60, 64).note_off(96, 0, 60)
                                 .end_of_track().bytes(),
       ProblemKind::meta_length, 23, 1,
       one_track().tempo(0, 500000).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes()},
      {"a time signature of 2 bytes", one_track().event(0, "FF 58 02 04 02").note_on(0, 0, 60, 64)
                                          .note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::meta_length, 23, 1, sound},
      {"a key signature of 8 sharps", one_track().event(0, "FF 59 02 08 00").note_on(0, 0, 60, 64)
                                          .note_off(96, 0, 60).end_of_track().bytes(),
       ProblemKind::meta_value, 23, 1, sound},
      {"an End of Track whose length runs past the file",
       one_track().note_on(0, 0, 60, 64).note_off(96, 0, 60).raw("00 FF 2F 48").bytes(),
       ProblemKind::meta_length, 31, 1, sound},
  };
}

// Files that are allowed but unusual: check names them, and repair gives them back as they are.
std::vector<Damage> allowed() {
  // None of these may hold an error by accident. The unknown chunk's row therefore sets the track
  // count to 1, since only its MTrk chunk is a track and a wrong count is an error. In the first
  // row the note on takes 22 to 25 and the text event 26 to 30, so the delta is at 31 and the data
  // byte lacking a status at 32. 0xE728 is SMPTE timing because its top bit is set.
  return {
      {"running status after a meta event", one_track().note_on(0, 0, 60, 64).text(0, 1, "x").event(96, "3C 00")
                                                .end_of_track().bytes(),
       ProblemKind::running_status_after_meta, 32, 1, {}},
      {"a note never ended", one_track().note_on(0, 0, 60, 64).end_of_track(96).bytes(),
       ProblemKind::stuck_note, 22, 1, {}},
      {"a note off for a note not sounding", one_track().note_off(0, 0, 60).end_of_track().bytes(),
       ProblemKind::orphan_note_off, 22, 1, {}},
      {"a system exclusive message without F7", one_track().sysex(0, {0x41, 0x10, 0x42}).end_of_track().bytes(),
       ProblemKind::sysex_unterminated, 23, 1, {}},
      {"an unknown chunk", SmfBuilder(1, 96).track("Junk").raw("01 02").track().note_on(0, 0, 60, 64)
                               .note_off(96, 0, 60).end_of_track().track_count(1).bytes(),
       ProblemKind::unknown_chunk, 14, NO_TRACK, {}},
      {"SMPTE timing", SmfBuilder(1, 0xE728).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track()
                           .bytes(),
       ProblemKind::smpte_timing, 12, NO_TRACK, {}},
      {"no track", SmfBuilder(1, 96).bytes(), ProblemKind::no_tracks, 14, NO_TRACK, {}},
  };
}
// clang-format on

std::string listed(const std::vector<Problem>& problems) {
  // One line per problem, and an empty string for none, so comparing the result with "" prints the
  // unexpected problems when the test fails.
  std::string text;
  for (const Problem& p : problems)
    text += std::string(problem_kind_name(p.kind)) + " at " + std::to_string(p.offset) + " track " +
            std::to_string(p.track) + ": " + p.text + "\n";
  return text;
}

// Kind, offset and track must agree in one and the same problem; a right kind at a wrong place
// does not count. The wording of the problem's text is not compared.
bool names(const std::vector<Problem>& problems, const Damage& d) {
  for (const Problem& p : problems)
    if (p.kind == d.kind && p.offset == d.offset && p.track == d.track) return true;
  return false;
}

}  // namespace

TEST(CheckAndRepair, NameEachDamageWhereItIsAndWriteTheFileEveryReaderReadsAlike) {
  // The loop keeps the returned vector alive until it ends, so the reference to each row stays
  // valid.
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    CheckResult found = check_smf(d.file);
    EXPECT_TRUE(names(found.problems, d))
        << "wanted " << problem_kind_name(d.kind) << " at " << d.offset << " track " << d.track << ", found:\n"
        << listed(found.problems);
    // Being named is not enough, since check also names harmless oddities; a damage must count as
    // an error.
    EXPECT_TRUE(found.has_error());
    RepairResult repaired = repair_smf(d.file);
    // Ends the whole test at the first refusal, so the rows after it are not run.
    ASSERT_TRUE(repaired.repaired);
    EXPECT_EQ(repaired.bytes, d.repaired);
    bool fixed = false;
    // Only the kind is looked for: one damage may lead to several fixes, and their order and
    // offsets are left open here.
    for (const Problem& fix : repaired.fixes) fixed = fixed || fix.kind == d.kind;
    EXPECT_TRUE(fixed) << "the report names the fix, found:\n" << listed(repaired.fixes);
    // The repaired file is sound, and repairing it again changes nothing.
    EXPECT_FALSE(check_smf(repaired.bytes).has_error()) << listed(check_smf(repaired.bytes).problems);
    // Repair has to settle after one pass. The fixes are looked at as well as the bytes, because a
    // fix reported without any change would not show in the bytes.
    RepairResult again = repair_smf(repaired.bytes);
    EXPECT_EQ(again.bytes, repaired.bytes);
    EXPECT_TRUE(again.fixes.empty());
  }
}

TEST(CheckAndRepair, AllowedButUnusualFilesAreNamedWithoutErrorAndComeBackAsTheyAre) {
  for (const Damage& d : allowed()) {
    SCOPED_TRACE(d.name);
    CheckResult found = check_smf(d.file);
    EXPECT_TRUE(names(found.problems, d)) << listed(found.problems);
    EXPECT_FALSE(found.has_error()) << listed(found.problems);
    // Runs with the default options, under which a note never ended stays as it is; with end_notes
    // set, that row would gain a note off and no longer match its source.
    RepairResult repaired = repair_smf(d.file);
    EXPECT_EQ(repaired.bytes, d.file);
    EXPECT_TRUE(repaired.fixes.empty()) << listed(repaired.fixes);
  }
}

TEST(CheckAndRepair, ASoundFileHasNoProblemAndComesBackByteForByte) {
  // Holds forms that come close to a problem but are sound: running status directly after a note
  // on, a velocity of 0 as the note's end, and a system exclusive message closed by F7. The note
  // on after that message carries its own status byte, as running status there would be an error.
  Bytes sound = SmfBuilder(1, 480)
                    .track()
                    .tempo(0, 500000)
                    .time_signature(0, 3, 2)
                    .key_signature(0, -3, true)
                    .end_of_track()
                    .track()
                    .program(0, 0, 5)
                    .note_on(0, 0, 60, 64)
                    .event(120, "3C 00")
                    .sysex(0, {0x41, 0xF7})
                    .note_on(0, 0, 62, 64)
                    .note_off(120, 0, 62)
                    .end_of_track()
                    .bytes();
  EXPECT_EQ(listed(check_smf(sound).problems), "");
  // With end_notes set, note 60 must count as ended by its velocity of 0 at tick 120, and note 62
  // by its note off at 240. Otherwise a note off would be added and the bytes would differ.
  RepairResult repaired = repair_smf(sound, {.end_notes = true});
  EXPECT_EQ(repaired.bytes, sound);
  EXPECT_TRUE(repaired.fixes.empty());
}

TEST(CheckAndRepair, EndNotesEndsTheNotesLeftSoundingAtTheTracksEnd) {
  // Note 42 ends at tick 48 and note 36 never does; the End of Track is at 48 + 96 = 144. The
  // added note off takes over that delta of 96 and the End of Track follows with 0, so the track
  // keeps its length of 144 ticks.
  Bytes stuck = one_track().note_on(0, 9, 36, 100).note_on(0, 9, 42, 90).note_off(48, 9, 42).end_of_track(96).bytes();
  RepairResult repaired = repair_smf(stuck, {.end_notes = true});
  EXPECT_EQ(repaired.bytes, one_track()
                                .note_on(0, 9, 36, 100)
                                .note_on(0, 9, 42, 90)
                                .note_off(48, 9, 42)
                                .note_off(96, 9, 36)
                                .end_of_track()
                                .bytes());
  // Exactly one fix, as note 42 already has its end. A failure stops the test here, before the
  // index below reads an empty list.
  ASSERT_EQ(repaired.fixes.size(), 1u);
  EXPECT_EQ(repaired.fixes[0].kind, ProblemKind::stuck_note);
  // The fix points at the note on that was left sounding, not at the place where the note off went
  // in.
  EXPECT_EQ(repaired.fixes[0].offset, EVENTS_AT);
}

TEST(CheckAndRepair, AFileWithoutAHeaderIsNotMidiAndCannotBeRepaired) {
  // Nothing at all, three of the four letters of MThd, and 200 bytes without it. Once the four
  // letters are there, even a file cut inside the header can be repaired, as the 10-byte row of
  // damages() shows.
  for (const Bytes& file : {Bytes{}, hex_bytes("4D54 68"), Bytes(200, 'x')}) {
    CheckResult found = check_smf(file);
    // No other problem may be listed beside not_midi. The assertion also guards the index below.
    ASSERT_EQ(found.problems.size(), 1u);
    EXPECT_EQ(found.problems[0].kind, ProblemKind::not_midi);
    EXPECT_FALSE(repair_smf(file).repaired);
  }
}

// Every cut of a damaged file is read to its end without a fault (the
// sanitizers watch), and whatever repair writes is sound.
TEST(CheckAndRepair, EveryTruncationOfEveryDamageRepairsToASoundFile) {
  for (const Damage& d : damages()) {
    SCOPED_TRACE(d.name);
    // Runs from the empty cut to the whole file, both included, so each byte boundary is tried.
    for (size_t length = 0; length <= d.file.size(); ++length) {
      std::span<const uint8_t> cut(d.file.data(), length);
      // The result is dropped on purpose: this call only has to finish.
      check_smf(cut);
      // Many cuts fall between a note on and its note off, so setting end_notes also tries the
      // adding of note offs on damaged input.
      RepairResult repaired = repair_smf(cut, {.end_notes = true});
      // A refusal is accepted, as for cuts that end before the header's type is complete; only
      // files that repair does write are judged.
      if (!repaired.repaired) continue;
      EXPECT_FALSE(check_smf(repaired.bytes).has_error()) << "cut at " << length;
    }
  }
}
