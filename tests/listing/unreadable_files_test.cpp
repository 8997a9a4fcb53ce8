// Files that cannot be worked on: the user is told why, an automatic run
// passes over them and notes why, and no file is read into memory before its
// header has passed the check.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "listing/file_list.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "smf/smf_file.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// Notes the first row of a message box at every wait for a key.
class BoxWatchingConsole : public ScriptedConsole {
 public:
  // Copies both text rows before the base class hands over the next key, so each entry shows the
  // screen as it stood when the program began to wait. While no screen is set there is nothing to
  // copy, and the wait adds no entry.
  uint8_t read_key() override {
    if (screen() != nullptr) {
      box_rows += screen_row_text(*screen(), 11, 20, 60).str() + "|";
      box_rows += screen_row_text(*screen(), 13, 20, 60).str() + "\n";
    }
    return ScriptedConsole::read_key();
  }
  std::string box_rows;
};

// Counts the bytes asked of every read.
class CountingFiles : public ForwardingFileServices {
 public:
  using ForwardingFileServices::ForwardingFileServices;
  // Adds the count asked for, not the count delivered, so an attempt to load a whole file shows up
  // even when the read returns less.
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override {
    bytes_asked += count;
    return ForwardingFileServices::read(handle, buffer, count, got);
  }
  long bytes_asked = 0;
};

// A file of 2 GiB whose bytes take no room: a hole.
void write_huge_file(const TempDirectory& dir, const std::string& name) {
  // The length 14 is passed because the text holds zero bytes: without it the string would end
  // after MThd. The header is well formed (length 6, format 0, one track, division 96), which
  // leaves the size as the reason to refuse the file.
  dir.write_file(name, std::string("MThd\0\0\0\6\0\0\0\1\0\x60", 14));
  // The size is 2147483648 bytes, one more than a signed 32-bit int can hold, so the 1 is widened
  // before the shift.
  std::filesystem::resize_file(dir.path() + "/" + name, uintmax_t{1} << 31);
}

void open_screen(Program& p) {
  init_toolkit(p.screen);
  setup_screen(p.screen);
  open_work_window(p.screen);
}

// A small RIFF file: the form type, chunks as given, then a data chunk of data when there is one.
Bytes riff(const std::string& form, const std::string& chunks_hex, const Bytes& data = {}) {
  Bytes body(form.begin(), form.end());
  Bytes chunks = hex_bytes(chunks_hex);
  body.insert(body.end(), chunks.begin(), chunks.end());
  // With empty data no chunk is added, which lets a caller leave the data chunk out or spell out
  // one of its own in chunks_hex.
  if (!data.empty()) {
    // A RIFF chunk size is four bytes, lowest first. Only the lowest is filled in here, so data
    // must stay under 256 bytes.
    Bytes head = {'d', 'a', 't', 'a', static_cast<uint8_t>(data.size()), 0, 0, 0};
    body.insert(body.end(), head.begin(), head.end());
    body.insert(body.end(), data.begin(), data.end());
  }
  // This size counts everything after itself: the form type, the given chunks and the data chunk
  // with its head. Their sum must also stay under 256.
  Bytes out = {'R', 'I', 'F', 'F', static_cast<uint8_t>(body.size()), 0, 0, 0};
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

const Bytes SONG = SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();

}  // namespace

TEST(UnreadableFiles, PickingOneSaysWhyBeforeTheListComesBack) {
  struct Case {
    const char* name;
    Bytes bytes;  // empty with huge: a file of 2 GiB
    bool huge;
    const char* message;
  };
  const char* NOT_SMF = " Not a Standard Midi File";
  const Case cases[] = {
      {"plain text", hex_bytes("6E6F742061204D49444920 66696C65"), false, NOT_SMF},
      {"an empty file", {}, false, NOT_SMF},
      {"MThd with a length of 5", hex_bytes("4D546864 00000005 0000 0001 0060 00"), false, NOT_SMF},
      {"a header longer than the file", hex_bytes("4D546864 00000040 0000 0001 0060 00000000"), false, NOT_SMF},
      {"10 bytes of a header", hex_bytes("4D546864 00000006 0001"), false, NOT_SMF},
      {"13 bytes of a header", hex_bytes("4D546864 00000006 0001 0001 00"), false, NOT_SMF},
      {"a RIFF file without a data chunk", riff("RMID", "4C495354 04000000 494E464F"), false, NOT_SMF},
      {"a RIFF chunk that runs past the end", riff("RMID", "4C495354 F0FFFFFF 494E464F", SONG), false, NOT_SMF},
      {"a RIFF data chunk without MThd", riff("RMID", "64617461 04000000 4D546864"), false, NOT_SMF},
      {"a RIFF file cut inside its header", hex_bytes("52494646 40000000 524D"), false, NOT_SMF},
      {"a RIFF file of another form", riff("WAVE", "", SONG), false, NOT_SMF},
      {"a file of 2 GiB", {}, true, " File Too Large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDirectory dir;
    BoxWatchingConsole keys;
    MemoryPrinter printer;
    PosixFileServices files(dir.path());
    Program p(keys, files, printer);
    open_screen(p);
    if (c.huge) {
      write_huge_file(dir, "SONG.MID");
    } else {
      dir.write_file("SONG.MID", c.bytes);
    }
    // The list is built once the file is on disk, so that entry 1, selected below, is SONG.MID.
    p.file_list.count = build_file_list(p);
    p.shell.menu_state = 2;
    p.selection.selected_number = 1;
    keys.type("\r ");  // the file, then a key for the message
    run_file_selection(p);
    EXPECT_EQ(keys.keys_left(), 0u) << "the message waited for its key";
    // Both rows are 41 characters, columns 20 to 60. For " File Too Large", 15 characters long,
    // that is one blank, the message and 25 blanks of padding.
    std::string box = std::string(" ") + c.message + std::string(40 - std::string(c.message).size(), ' ') +
                      "|       Press any key to Continue         \n";
    // Stops the test when too little was noted: the subtraction below would wrap round and substr
    // would throw.
    ASSERT_GE(keys.box_rows.size(), box.size());
    // Only the tail is compared, since an earlier wait, such as the one for the Enter that picks
    // the file, adds a line of its own.
    EXPECT_EQ(keys.box_rows.substr(keys.box_rows.size() - box.size()), box) << "the box at the last wait";
    EXPECT_EQ(keys.bells(), 1);
    EXPECT_EQ(p.file.input.file, NO_FILE);
    EXPECT_EQ(p.toolkit.last_key, KEY_BLANK);
    EXPECT_EQ(screen_row_text(p.console, 12, 2, 79).str().find("Standard Midi File Type"), std::string::npos);
    EXPECT_EQ(p.selection.selected_name.str(), "SONG") << "the shell's loop brings the list back";
  }
}

TEST(UnreadableFiles, OnlyTheHeaderIsReadOfAFileThatFailsIt) {
  TestProgram t;
  CountingFiles files(t.files);
  Program p(t.keys, files, t.printer);
  t.dir.write_file("BIG.MID", std::string(100000, 'x'));
  IoFailure failure;
  EXPECT_EQ(stream_open_smf(p.file.input, p.file.header, files, "BIG.MID", failure), SmfOpening::NotStandardMidiFile);
  // A header that fails the check is a verdict on the content, not an input error, so the failure
  // stays unset.
  EXPECT_FALSE(failed(failure));
  // 14 bytes are the chunk's name and length, 8 together, and the 6 bytes of header data.
  EXPECT_LE(files.bytes_asked, 14);
  EXPECT_EQ(p.file.input.file, NO_FILE);
  // Capacity is checked instead of size, because a buffer that was filled and then cleared would
  // have size 0 but could keep its allocation.
  EXPECT_EQ(p.file.input.image.capacity(), 0u) << "nothing was loaded";
}

TEST(UnreadableFiles, AnAutomaticRunPassesOverThemAndNotesWhy) {
  TestProgram t(3, {"/CM"});
  t.dir.write_file("A.MID", std::string("not a MIDI file"));
  write_huge_file(t.dir, "B.MID");
  t.dir.write_file("C.MID", SmfBuilder(3, 96).track().end_of_track().bytes());
  t.dir.write_file("D.MID", SONG);
  t.dir.write_file("E.MID", SmfBuilder(1, 96).track_count(40000).track().end_of_track().bytes());
  t.keys.type(" \r");  // the information screen, then Enter at D's output name: no other wait
  EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
  EXPECT_TRUE(t.dir.exists("D1.MID")) << "the run went on to the file after them";
  EXPECT_EQ(t.keys.bells(), 1) << "the information screen's bell alone: no message";

  struct Expected {
    const char* source;
    RunOutcome outcome;
  };
  for (Expected e : {Expected{"A.MID", RunOutcome::NotStandardMidiFile}, Expected{"B.MID", RunOutcome::TooLarge},
                     Expected{"C.MID", RunOutcome::NotConvertible}, Expected{"E.MID", RunOutcome::TooManyTracks}}) {
    SCOPED_TRACE(e.source);
    const RunReport& report = t.p().run_report;
    // Counting the matches catches a file that is missing from the report as well as one that was
    // noted twice.
    int found = 0;
    for (int i = 0; i < report.count; ++i) {
      if (report.entries[i].source != e.source) continue;
      ++found;
      EXPECT_EQ(report.entries[i].outcome, e.outcome);
    }
    EXPECT_EQ(found, 1);
  }
}
