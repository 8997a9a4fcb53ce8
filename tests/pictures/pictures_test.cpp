// The piano roll of a few notes read back element by element through an XML
// parser, where `korvane roll` writes it and what it never replaces; the map
// of `info --map` checked cell by cell.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "base/quoting.h"
#include "cli/cli_run.h"
#include "pictures/measure_map.h"
#include "pictures/piano_roll.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// 16 pixels a quarter at division 96: a tick is 1/6 pixel, from x = 40.
// A piano on channel 1, a bass without a program on channel 2, two drum hits.
std::string few_notes() {
  return SmfBuilder(1, 96)
      .track()
      .tempo(0, 500000)
      .time_signature(0, 4, 2)
      .time_signature(384, 3, 2)
      .end_of_track()
      .track()
      .text(0, 3, "Piano & <Co>")
      .program(0, 0, 0)
      .note_on(0, 0, 60, 64)
      .note_off(96, 0, 60)
      .note_on(0, 1, 64, 64)
      .note_off(192, 1, 64)
      .end_of_track(200)
      .track()
      .text(0, 3, "Kit")
      .note_on(0, 9, 36, 100)
      .note_off(10, 9, 36)
      .note_on(182, 9, 38, 100)
      .note_off(8, 9, 38)
      .end_of_track()
      .str();
}

// The elements of an SVG as lines, "tag class attributes text", read by
// python's XML parser: a picture that is no well-formed XML fails it.
const char* SVG_ELEMENTS =
    "import sys, xml.etree.ElementTree as E\n"
    "root = E.parse(sys.argv[1]).getroot()\n"
    "assert root.tag == '{http://www.w3.org/2000/svg}svg', root.tag\n"
    "for e in root.iter():\n"
    "    tag = e.tag.split('}')[1]\n"
    "    if tag == 'rect' and 'note' in e.get('class', '').split():\n"
    "        print('note', e.get('class'), e.get('x'), e.get('y'), e.get('width'), e.get('height'))\n"
    "    elif tag == 'text':\n"
    "        print('text', e.get('class'), e.text)\n"
    "    elif tag == 'title':\n"
    "        print('title', e.text)\n";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(text.substr(start, end - start));
  return lines;
}

std::vector<std::string> with_prefix(const std::vector<std::string>& lines, const std::string& prefix) {
  std::vector<std::string> kept;
  for (const std::string& line : lines)
    if (line.rfind(prefix, 0) == 0) kept.push_back(line);
  return kept;
}

Song song_of(const std::string& bytes) {
  Song song;
  EXPECT_TRUE(read_song(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), song));
  return song;
}

std::string same(std::string_view text) { return std::string(text); }

}  // namespace

TEST(PianoRoll, EachNoteIsARectOfItsChannelAtItsTimeAndPitch) {
  TempDirectory dir;
  dir.write_file("few.mid", few_notes());
  dir.write_file("elements.py", std::string(SVG_ELEMENTS));
  CliRun roll = run_cli_here({"roll", dir.path() + "/few.mid"});
  ASSERT_EQ(roll.exit_code, 0) << roll.err;
  EXPECT_EQ(roll.err,
            shown_name(dir.path() + "/few.mid") + " -> " + shown_name(dir.path() + "/few.svg") + ": 4 notes\n");
  CliRun read = run_shell(dir.path(), "/usr/bin/python3 elements.py few.svg");
  ASSERT_EQ(read.exit_code, 0) << read.err;
  const std::vector<std::string> lines = lines_of(read.out);

  // Pitches C4..B4 from y = 36, 5 pixels each: E4 at 71, C4 at 91; the drums'
  // lane below, its keys from the highest: 38 at 114, 36 at 118, each hit 3 pixels wide at the least.
  EXPECT_EQ(with_prefix(lines, "note "), (std::vector<std::string>{
                                             "note note c1 40 91 16 5",
                                             "note note c10 40 118 3 4",
                                             "note note c2 56 71 32 5",
                                             "note note c10 72 114 3 4",
                                         }));
  EXPECT_EQ(with_prefix(lines, "title"), std::vector<std::string>{"title few.mid"});
  EXPECT_EQ(with_prefix(lines, "text octave-name"), std::vector<std::string>{"text octave-name C4"});
  EXPECT_EQ(with_prefix(lines, "text measure-number"),
            (std::vector<std::string>{"text measure-number 1", "text measure-number 2"}));
  EXPECT_EQ(with_prefix(lines, "text tempo"), std::vector<std::string>{"text tempo \xE2\x99\xA9=120"});
  EXPECT_EQ(with_prefix(lines, "text meter"), (std::vector<std::string>{"text meter 4/4", "text meter 3/4"}));
  EXPECT_EQ(with_prefix(lines, "text lane-name"), std::vector<std::string>{"text lane-name Drums"});
  EXPECT_EQ(with_prefix(lines, "text legend-text"),
            (std::vector<std::string>{"text legend-text Channel 1: Acoustic Grand Piano, track 2 \"Piano & <Co>\"",
                                      "text legend-text Channel 2: no program change, track 2 \"Piano & <Co>\"",
                                      "text legend-text Channel 10: Drums, track 3 \"Kit\""}));
}

TEST(PianoRoll, NarrowNotesAreMergedOnlyWhenThePictureWouldOutgrowItsLimit) {
  // 200 notes of one tick on one key, one after another, at 960 ticks a quarter: each 1/60 pixel wide.
  SmfBuilder builder(0, 960);
  builder.track();
  for (int k = 0; k < 200; ++k) builder.note_on(0, 0, 60, 64).note_off(1, 0, 60);
  const Song song = song_of(builder.end_of_track().str());
  const PianoRoll whole = draw_piano_roll(song, "n", 1 << 20, same);
  EXPECT_EQ(whole.notes_drawn, 200u);
  const PianoRoll merged = draw_piano_roll(song, "n", whole.svg.size() - 1, same);
  EXPECT_EQ(merged.notes_drawn, 1u);
  EXPECT_LT(merged.svg.size(), whole.svg.size());
}

TEST(PianoRoll, TheOutputIsNeverASourceNorAnExistingFileWithoutForce) {
  TempDirectory dir;
  dir.write_file("few.mid", few_notes());
  const std::string source = dir.path() + "/few.mid";
  const std::string picture = dir.path() + "/few.svg";
  ASSERT_EQ(run_cli_here({"roll", source, "-o", picture}).exit_code, 0);
  dir.write_file("few.svg", std::string("old"));

  CliRun kept = run_cli_here({"roll", source, "-o", picture});
  EXPECT_EQ(kept.exit_code, 1);
  EXPECT_NE(kept.err.find("exists (--force replaces it)"), std::string::npos) << kept.err;
  EXPECT_EQ(dir.read_file("few.svg"), "old");

  EXPECT_EQ(run_cli_here({"roll", "--force", source, "-o", picture}).exit_code, 0);
  EXPECT_EQ(dir.read_file("few.svg").rfind("<?xml", 0), 0u);

  CliRun itself = run_cli_here({"roll", "--force", source, "-o", source});
  EXPECT_EQ(itself.exit_code, 1);
  EXPECT_NE(itself.err.find("would replace its source"), std::string::npos) << itself.err;
  EXPECT_EQ(dir.read_file("few.mid"), few_notes());

  CliRun to_out = run_cli_here({"roll", source, "-o", "-"});
  EXPECT_EQ(to_out.exit_code, 0);
  EXPECT_EQ(to_out.out.rfind("<?xml", 0), 0u);

  EXPECT_EQ(run_cli_here({"roll", "-"}).exit_code, 2);
  EXPECT_EQ(run_cli_here({"roll", source, source, "-o", picture}).exit_code, 2);
  dir.write_file("text.mid", std::string("no MIDI"));
  CliRun text = run_cli_here({"roll", dir.path() + "/text.mid"});
  EXPECT_EQ(text.exit_code, 1);
  EXPECT_FALSE(dir.exists("text.svg"));
}

namespace {

// Type 0, 4/4 at 96: channel 1 sounds all of measure 1, half of measure 2 and
// three quarters of measure 3 in two notes that overlap; a drum hit in measure 4.
std::string mapped_song() {
  return SmfBuilder(0, 96)
      .track()
      .note_on(0, 0, 60, 64)
      .note_off(384, 0, 60)
      .note_on(0, 0, 62, 64)
      .note_off(192, 0, 62)
      .note_on(192, 0, 64, 64)
      .note_on(96, 0, 67, 64)
      .note_off(96, 0, 64)
      .note_off(96, 0, 67)
      .note_on(96, 9, 36, 100)
      .note_off(12, 9, 36)
      .end_of_track(372)
      .str();
}

}  // namespace

TEST(MeasureMap, EachCellShowsHowMuchOfItsMeasureSounds) {
  const MeasureMap map = measure_map(song_of(mapped_song()), 80, same);
  EXPECT_EQ(measure_map_text(map, true),
            "Channels by measure:\n"
            "                1\n"
            " 1             |\xE2\x96\x88\xE2\x96\x92\xE2\x96\x93 |\n"
            "10 Drums       |   \xE2\x96\x91|\n");
  EXPECT_EQ(measure_map_text(map, false),
            "Channels by measure:\n"
            "                1\n"
            " 1             |#:+ |\n"
            "10 Drums       |   .|\n");
}

TEST(MeasureMap, MeasuresAreGroupedToFitTheWidthAndTracksNamedByTheirNames) {
  // 130 measures of one long note: at 80 columns 62 cells are left, so 3 measures a column.
  const Song song = song_of(SmfBuilder(1, 96)
                                .track()
                                .end_of_track()
                                .track()
                                .text(0, 3, "A very long track name")
                                .note_on(0, 0, 60, 64)
                                .note_off(130 * 384, 0, 60)
                                .end_of_track()
                                .str());
  const MeasureMap map = measure_map(song, 80, same);
  EXPECT_EQ(map.measures, 130);
  EXPECT_EQ(map.measures_per_column, 3);
  const std::string text = measure_map_text(map, false);
  EXPECT_EQ(text,
            "Tracks by measure (3 measures a column):\n"
            "                1       25      49      73      97      121\n"
            " 2 A very long |" +
                std::string(44, '#') + "|\n");
  for (const std::string& line : lines_of(text)) EXPECT_LE(line.size(), 80u) << line;
  const MeasureMap narrow = measure_map(song, 40, same);
  for (const std::string& line : lines_of(measure_map_text(narrow, false))) EXPECT_LE(line.size(), 40u) << line;
}

TEST(MeasureMap, InfoAddsTheMapAfterTheSummaryInBlocksOrAscii) {
  TempDirectory dir;
  dir.write_file("mapped.mid", mapped_song());
  CliRun blocks = run_shell(dir.path(), "LC_ALL=C.UTF-8 " + korvane_binary() + " info --map mapped.mid");
  ASSERT_EQ(blocks.exit_code, 0) << blocks.err;
  EXPECT_NE(blocks.out.find("\n\nChannels by measure:\n                1\n 1             |\xE2\x96\x88"),
            std::string::npos)
      << blocks.out;
  CliRun ascii = run_shell(dir.path(), "LC_ALL=C " + korvane_binary() + " info --map mapped.mid");
  EXPECT_NE(ascii.out.find("10 Drums       |   .|\n"), std::string::npos) << ascii.out;
  CliRun piped = run_shell(dir.path(), korvane_binary() + " info --map - < mapped.mid");
  EXPECT_EQ(piped.exit_code, 0) << piped.err;
  EXPECT_NE(piped.out.find("\nNo map of standard input"), std::string::npos) << piped.out;
  CliRun plain = run_cli_here({"info", dir.path() + "/mapped.mid"});
  EXPECT_EQ(plain.out.find("by measure"), std::string::npos);
  EXPECT_EQ(run_cli_here({"info", "--map", "--json", dir.path() + "/mapped.mid"}).exit_code, 2);
}
