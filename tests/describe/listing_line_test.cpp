/*
 * Checks the pieces of a listing line as they reach the screen or the printer: channel messages,
 * orphan data bytes, system exclusive and meta events. Each line function reads its bytes from the
 * open stream and returns a text, which sink_write sends to the chosen sink. The status or note
 * mode has to be set before the call, because the functions read it from the current event and
 * update it for the next one.
 */
#include "describe/listing_line.h"

#include <gtest/gtest.h>

#include "describe/meta_text.h"
#include "describe/summary.h"
#include "listing/listing_sink.h"
#include "support/smf_fixture.h"

namespace {

struct ListingFixture : ::testing::Test {
  TestProgram t;
  Program& p = t.p();
  // The per-file defaults at this division, from tick 0 with measure 1.
  void start(uint16_t division) {
    // The division goes into the header first, since set_file_defaults is handed that header to
    // work from.
    p.file.header.division = division;
    set_file_defaults(p.file.summary, p.file.walk, p.file.meter, p.file.results, p.file.header);
    reset_meter_table(p.file.meter.table);
    p.file.meter.change_tick = 0;
    p.file.meter.change_measure = 1;
  }
  void open(const std::string& hex) {
    if (p.file.input.file != NO_FILE) check_io(stream_close(p.file.input, p.files));
    open_event_bytes(t, hex);
  }
};

using LineEmitters = ListingFixture;

TEST_F(LineEmitters, ScreenAndPrinterGetTheSameCharacters) {
  for (Sink sink : {Sink::Screen, Sink::Printer}) {
    // One stream holds the data of both messages: the first call takes 3C 40 and leaves the stream
    // at 07 64 for the second.
    open("3C 40  07 64");
    p.file.event.status = 0x91;
    sink_write(p, sink, channel_line_text(p.file, 0x91));
    p.file.event.status = 0xB1;
    sink_write(p, sink, channel_line_text(p.file, 0xB1));
    sink_line_end(p, sink);
  }
  // Two blanks follow each message, which keeps neighbours on the same line apart.
  const std::string line = "Note On:  Ch 2  C4  Vel:  64  CH  2           Volume Pedal 100  ";
  EXPECT_EQ(t.printer.output, line + "\n");
  EXPECT_EQ(t.row(1, 1, static_cast<int>(line.size())), line);
  EXPECT_EQ(console_row(p.console), 2) << "the screen line end breaks the line";
  EXPECT_EQ(console_column(p.console), 1);
}

TEST_F(LineEmitters, NoteMessagesSetTheNoteOnModeOthersLeaveIt) {
  struct Step {
    uint8_t status;
    const char* bytes;
    bool note_on_mode;
    uint8_t last_velocity;
  };
  // The steps build on each other, so their order matters: key pressure and controllers must keep
  // the mode and velocity of the last note message. A note on with velocity 0 still counts as note
  // on mode.
  const Step steps[] = {
      {0x80, "3C 20", false, 0x20}, {0xA0, "3C 55", false, 0x20}, {0xB0, "07 66", false, 0x20},
      {0x90, "3C 30", true, 0x30},  {0xA0, "3C 00", true, 0x30},  {0x90, "3C 00", true, 0x00},
  };
  p.file.event.note_on_mode = true;
  for (const Step& s : steps) {
    open(s.bytes);
    p.file.event.status = s.status;
    sink_write(p, Sink::Printer, channel_line_text(p.file, s.status));
    EXPECT_EQ(p.file.event.note_on_mode, s.note_on_mode) << s.bytes;
    EXPECT_EQ(p.file.event.last_velocity, s.last_velocity) << s.bytes;
  }
}

// bytes is the second byte of the pair, the velocity; the first byte, note 3C, is passed to the
// function directly.
struct OrphanCase {
  bool note_on_mode;
  const char* bytes;
  const char* text;
};

TEST_F(LineEmitters, OrphanPairShowsAsOneMoreNoteOfTheLastNoteOn) {
  const OrphanCase cases[] = {
      {true, "40", "Note:           C4  Vel:  64    0. 0. 0"},
      {true, "00", ""},   // a velocity of 0
      {false, "40", ""},  // the last note message was a note off
  };
  for (const OrphanCase& c : cases) {
    start(96);
    // The printer's output adds up over the cases, so it is emptied before each one.
    t.printer.output.clear();
    open(std::string(c.bytes) + " 5A");
    p.file.event.note_on_mode = c.note_on_mode;
    sink_write(p, Sink::Printer, orphan_note_line_text(p.file, 0x3C));
    EXPECT_EQ(t.printer.output, c.text) << c.bytes;
    EXPECT_EQ(stream_position(p.file.input), 1) << "the pair's second byte is read either way";
    // The velocity is stored even when no text is shown.
    EXPECT_EQ(p.file.event.last_velocity, hex_bytes(c.bytes)[0]);
  }
}

TEST_F(LineEmitters, FirstOrphanOfATrackIsShown) {
  start(96);
  open("00 3C 40");
  begin_track_events(p.file.event);
  // Leaves the mode as an earlier track ending in a note off would; the second begin_track_events
  // has to set it back, or the orphan would give no text.
  p.file.event.note_on_mode = false;
  begin_track_events(p.file.event);
  // The delta time 00 must be read first, so that 3C is the next byte. With no status before it,
  // 3C makes the event an orphan, and 40 is left for the line function.
  read_vlq(p.file.input);
  ASSERT_EQ(read_event_start(p.file.input, p.file.event), EventKind::Orphan);
  sink_write(p, Sink::Printer, orphan_note_line_text(p.file, p.file.event.first_byte));
  EXPECT_EQ(t.printer.output, "Note:           C4  Vel:  64    0. 0. 0");
}

TEST_F(LineEmitters, SysexAndMetaLines) {
  // The sysex part is a length of 5 and five bytes, so reading it ends at position 6, exactly
  // where the tempo event starts.
  open("05 43 10 4C 00 F7  51 03 07 A1 20");
  sink_write(p, Sink::Printer, sysex_line_text(p.file));
  EXPECT_EQ(stream_position(p.file.input), 6);
  sink_line_end(p, Sink::Printer);
  sink_write(p, Sink::Printer, meta_line_text(p.file));
  EXPECT_EQ(t.printer.output, "System Exclusive Msg\nSet Tempo        120");
  EXPECT_EQ(p.file.results.current_tempo, 120);
}

}  // namespace
