// Bytes taken from a file are drawn, and printed, as the glyphs the screen
// shows for them: a text holding a bell, a backspace or a line break neither
// rings nor moves anything, and no control code reaches a printer.
#include <gtest/gtest.h>

#include <string>

#include "listing/file_job.h"
#include "platform/cp437.h"
#include "screens/scans.h"
#include "support/listing_fixture.h"

namespace {

// The bytes that the console would otherwise act on, among plain letters.
const std::string CONTROL_TEXT = std::string("A\x07") + "B\x08" + "C\x0A" + "D\x0D" + "E";

// The window row that holds text, or 0.
int row_holding(const TestProgram& t, const std::string& text) {
  for (int r = 1; r <= 23; ++r)
    if (window_row(t, r).find(text) != std::string::npos) return r;
  return 0;
}

std::string utf8_of(const std::string& bytes) {
  std::string out;
  for (char c : bytes) out += cp437_utf8(static_cast<uint8_t>(c));
  return out;
}

}  // namespace

TEST(FileTextGlyphs, TheConsoleDrawsEveryByteOfAFileTextAsItsGlyph) {
  TestProgram t;
  open_screen(t);
  go_to(t.p().screen, 1, 1);
  console_write_glyphs(t.p().console, CONTROL_TEXT);
  EXPECT_EQ(window_row(t, 1, 1, 9), CONTROL_TEXT);
  EXPECT_EQ(console_column(t.p().console), 10) << "each byte takes one cell";
  EXPECT_EQ(console_row(t.p().console), 1);
  EXPECT_EQ(t.keys.bells(), 0);

  console_write(t.p().console, "\x07");
  EXPECT_EQ(t.keys.bells(), 1) << "the program's own bell still rings";
}

TEST(FileTextGlyphs, TextsOfAFileOnTheSummaryTheTrackTableAndTheListing) {
  // Type 1: the scan's meta lines and the track table's name, then the screen listing.
  TestProgram t;
  open_selected_file(t, SmfBuilder(1, 96)
                            .track()
                            .text(0, 1, CONTROL_TEXT)
                            .text(0, 3, "T" + CONTROL_TEXT)
                            .end_of_track()
                            .track()
                            .text(0, 3, "N" + CONTROL_TEXT)
                            .text(0, 5, "L" + CONTROL_TEXT)
                            .text(0, 6, "M" + CONTROL_TEXT)
                            .note_on(0, 0, 60, 64)
                            .end_of_track()
                            .bytes());
  scan_type1(t.p(), ScanFor::Listing);
  EXPECT_NE(row_holding(t, "Text: " + CONTROL_TEXT), 0) << "the summary's text line\n" << t.screen();
  show_track_table(t.p(), 2);
  EXPECT_NE(row_holding(t, "N" + CONTROL_TEXT), 0) << "the track table's name\n" << t.screen();
  EXPECT_EQ(t.keys.bells(), 0);

  TestProgram listing;
  open_selected_file(listing, SmfBuilder(0, 96)
                                  .track()
                                  .text(0, 1, CONTROL_TEXT)
                                  .text(0, 5, "L" + CONTROL_TEXT)
                                  .text(0, 6, "M" + CONTROL_TEXT)
                                  .end_of_track()
                                  .bytes());
  list_to_screen(listing.p());
  for (const std::string& text : {"Text: " + CONTROL_TEXT, "L" + CONTROL_TEXT, "M" + CONTROL_TEXT}) {
    int row = row_holding(listing, text);
    ASSERT_NE(row, 0) << text;
    EXPECT_EQ(window_row(listing, row).rfind("    1. 1. 1  ", 0), 0u) << "on its own event line: " << row;
  }
  EXPECT_EQ(listing.keys.bells(), 0);
}

TEST(FileTextGlyphs, ThePrintoutIsUtf8TextWithTheListingsOwnLineEndsAndFormFeed) {
  std::string every_byte;
  for (int i = 0; i < 256; ++i) every_byte += static_cast<char>(i);
  // A meta text holds at most what the text field keeps; two texts hold every byte value.
  const std::string low = every_byte.substr(0, 128), high = every_byte.substr(128);
  Bytes song = SmfBuilder(0, 96).track().text(0, 1, low).text(0, 1, high).end_of_track().bytes();
  struct Case {
    bool raw;
    std::string low, high;
  };
  const Case cases[] = {{false, utf8_of(low), utf8_of(high)}, {true, low, high}};
  for (const Case& c : cases) {
    TestProgram t;
    t.p().printer.set_raw(c.raw);
    open_selected_file(t, song);
    list_to_printer(t.p());
    EXPECT_EQ(t.printer.output,
              " SONG   Standard Midi File Type: 0    1 Tracks    Resolution: 96 ppq\n"
              "\n"
              " Track 1\n"
              "\n"
              "    1. 1. 1  Text: " +
                  c.low +
                  "\n"
                  "    1. 1. 1  Text: " +
                  c.high +
                  "\n"
                  "    1. 1. 1  End of Track Data\n"
                  "\n"
                  " Track Bars: 1 out of 1\n"
                  "\f")
        << (c.raw ? "raw" : "UTF-8");
  }
  // The screen's table: 0 a blank, 1 to 31 and 127 their glyphs, 255 a no-break space.
  EXPECT_EQ(utf8_of(std::string("\x00\x01\x07\x0A\x0C\x1B\x7F\xFF\xB3", 9)),
            " \u263A\u2022\u25D9\u2640\u2190\u2302\u00A0\u2502");
}

TEST(FileTextGlyphs, TheConversionWritesToAnyByteSinkInPiecesAndStopsAtItsFirstError) {
  std::string long_text;
  for (int i = 0; i < 2000; ++i) long_text += static_cast<char>(i % 256);
  std::string out;
  int pieces = 0;
  EXPECT_EQ(write_cp437_as_utf8(long_text,
                                [&](std::string_view piece) {
                                  out.append(piece);
                                  ++pieces;
                                  return 0;
                                }),
            0);
  EXPECT_EQ(out, utf8_of(long_text));
  EXPECT_GT(pieces, 1) << "a text longer than the buffer goes in several pieces";

  int calls = 0;
  EXPECT_EQ(write_cp437_as_utf8(long_text,
                                [&](std::string_view) {
                                  ++calls;
                                  return 28;
                                }),
            28);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(write_cp437_as_utf8("", [](std::string_view) { return 5; }), 0) << "nothing to write, nothing written";
}
