// Conversions of the real program end to end, typed at in a tmux pane of 80 x
// 25 over the demonstration folder; the written files are then read by mido.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "support/test_program.h"
#include "support/tmux_session.h"

namespace {

namespace fs = std::filesystem;

const std::string BINARY = KORVANE_BINARY;
const fs::path DEMO_TOOL = fs::path(KORVANE_BINARY).parent_path() / "korvane_demo_files";

bool mido_installed() { return std::system("/usr/bin/python3 -c 'import mido' >/dev/null 2>&1") == 0; }

// What mido reads in a file: one line per note message, "track channel type note velocity tick".
std::string mido_notes(const TempDirectory& dir, const std::string& name) {
  return run_capture("/usr/bin/python3 -c \"\nimport mido\nm = mido.MidiFile('" + dir.path() + "/" + name +
                     "')\nprint('type', m.type, 'tracks', len(m.tracks))\nfor i, t in enumerate(m.tracks):\n"
                     "  tick = 0\n  for msg in t:\n    tick += msg.time\n"
                     "    if msg.type in ('note_on', 'note_off'):\n"
                     "      print(i, msg.channel, msg.type, msg.note, msg.velocity, tick)\n\" 2>&1");
}

int count_of(const std::string& text, const std::string& part) {
  int n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

class ConvertEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!tmux_installed()) GTEST_SKIP() << "needs tmux (apt-get install tmux)";
    if (!fs::exists(DEMO_TOOL)) GTEST_SKIP() << "needs the demonstration file tool at " << DEMO_TOOL;
    if (!mido_installed()) GTEST_SKIP() << "needs python3-mido (apt-get install python3-mido)";
    ASSERT_EQ(std::system(("'" + DEMO_TOOL.string() + "' '" + dir.path() + "'").c_str()), 0);
  }

  // Past the title and the information screen to the main menu.
  static void to_main_menu(const TmuxSession& tmux) {
    ASSERT_TRUE(tmux.wait_for_text("Vantrell Korvane Utility Software")) << tmux.text();
    ASSERT_TRUE(tmux.to_main_menu()) << tmux.text();
  }

  TempDirectory dir;
};

TEST_F(ConvertEndToEnd, Type0FileWithTheDrumMapThenTheNewFileIsListed) {
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  to_main_menu(tmux);

  tmux.keys("F3");
  ASSERT_TRUE(tmux.wait_for_text(" Select A File: ")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Convert Standard Midi Files"));
  EXPECT_TRUE(tmux.shows(" 3 WALTZ")) << tmux.text();
  tmux.keys("3 Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter Drum Midi Channel #: ")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Convert Standard Midi File to Type 1")) << tmux.text();
  EXPECT_TRUE(tmux.shows(" Channel  Prog   Notes   Events")) << "the channel summary above: " << tmux.text();
  tmux.keys("1 0 Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter Drum Conversion File Name: ")) << tmux.text();
  tmux.keys("smallkit Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter File Name: WALTZ1")) << tmux.text();
  EXPECT_TRUE(tmux.shows(" GM kit to a small kit: kicks 36, snares 38, hats 42")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" File Transfer Complete.")) << tmux.text();
  EXPECT_TRUE(tmux.shows(" Press any key to Exit")) << tmux.text();
  EXPECT_TRUE(tmux.shows(" Time Signature")) << "the meta events copied are shown: " << tmux.text();

  // Back in the selection screen, with the new file in the list.
  ASSERT_TRUE(tmux.press_until_shown(" Select A File: ", "Space", 300)) << tmux.text();
  EXPECT_TRUE(tmux.shows(" 4 WALTZ1")) << tmux.text();
  ASSERT_TRUE(dir.exists("WALTZ1.MID"));

  // F2 lists it: the track table of a Type 1 file with the meta track and channels 1 and 10.
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Select a Function:")) << tmux.text();
  tmux.keys("F2");
  ASSERT_TRUE(tmux.wait_for_text(" Select A File: ")) << tmux.text();
  EXPECT_TRUE(tmux.shows("List Standard Midi File Sequences"));
  tmux.keys("BSpace 4 Enter");
  ASSERT_TRUE(tmux.wait_for_text("Send Listing to Printer?")) << tmux.text();
  EXPECT_TRUE(tmux.shows("WALTZ1")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Midi File Type: 1     3 Tracks")) << tmux.text();
  EXPECT_TRUE(tmux.shows("  2  1     9  40")) << "channel 1 in track 2: " << tmux.text();
  EXPECT_TRUE(tmux.shows("  3 10     3  --")) << "channel 10 in track 3: " << tmux.text();
  tmux.keys("n");
  ASSERT_TRUE(tmux.wait_for_text("Little Waltz")) << tmux.text();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.press_until_shown("Select a Function:", "Escape", 300)) << tmux.text();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Do you want to Exit this Program? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();

  // The drum map turned the waltz's kick, note 35 on channel 10, into 36; the melody kept its notes.
  std::string notes = mido_notes(dir, "WALTZ1.MID");
  EXPECT_NE(notes.find("type 1 tracks 3"), std::string::npos) << notes;
  EXPECT_EQ(count_of(notes, "2 9 note_on 36 "), 6) << notes;
  EXPECT_EQ(count_of(notes, " 35 "), 0) << notes;
  EXPECT_EQ(count_of(notes, "\n1 0 note_on "), 18) << notes;
}

TEST_F(ConvertEndToEnd, Type1FileMergedIntoType0) {
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "'");
  ASSERT_TRUE(tmux.started());
  to_main_menu(tmux);
  tmux.keys("F3");
  ASSERT_TRUE(tmux.wait_for_text(" Select A File: ")) << tmux.text();
  tmux.keys("Enter");  // number 1: BLUES
  ASSERT_TRUE(tmux.wait_for_text(" Enter Drum Track #: ")) << tmux.text();
  EXPECT_TRUE(tmux.shows("Convert Standard Midi File to Type 0")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter File Name: BLUES0")) << tmux.text();
  EXPECT_FALSE(tmux.shows("Drum Conversion")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" File Transfer Complete.")) << tmux.text();
  tmux.keys("Space");
  ASSERT_TRUE(tmux.press_until_shown(" Select A File: ", "Space", 300)) << tmux.text();
  EXPECT_TRUE(tmux.shows(" 2 BLUES0")) << tmux.text();

  // Once more onto the same name: the overwrite question, answered N, leaves the file.
  std::string first = dir.read_file("BLUES0.MID");
  tmux.keys("BSpace 1 Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter Drum Track #: ")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Enter File Name: BLUES0")) << tmux.text();
  tmux.keys("Enter");
  ASSERT_TRUE(tmux.wait_for_text(" Overwrite Existing File? ")) << tmux.text();
  tmux.keys("n");
  ASSERT_TRUE(tmux.press_until_shown(" Select A File: ", "Space", 300)) << tmux.text();
  EXPECT_EQ(dir.read_file("BLUES0.MID"), first);
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Select a Function:")) << tmux.text();
  tmux.keys("Escape");
  ASSERT_TRUE(tmux.wait_for_text("Do you want to Exit this Program? N")) << tmux.text();
  tmux.keys("y");
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();

  // Every note of the four music tracks, merged onto each track's channel.
  std::string notes = mido_notes(dir, "BLUES0.MID");
  EXPECT_NE(notes.find("type 0 tracks 1"), std::string::npos) << notes;
  std::string source = mido_notes(dir, "BLUES.MID");
  EXPECT_EQ(count_of(notes, "note_on"), count_of(source, "note_on")) << notes << source;
  EXPECT_EQ(count_of(notes, "0 9 note_on"), count_of(source, " 9 note_on")) << notes;
}

TEST_F(ConvertEndToEnd, AutomaticModeConvertsTheWholeFolder) {
  TmuxSession tmux(dir, "env LANG=C.UTF-8 '" + BINARY + "' /cm");
  ASSERT_TRUE(tmux.started());
  ASSERT_TRUE(tmux.wait_for_text("Press any other key to Continue", 20000)) << tmux.text();
  tmux.keys("Space");
  // Each file waits for Enter at its name prompt, and only there.
  for (const char* name : {"BLUES0", "MORNING1", "WALTZ1"}) {
    ASSERT_TRUE(tmux.wait_for_text(std::string(" Enter File Name: ") + name)) << tmux.text();
    EXPECT_FALSE(tmux.shows("Enter Drum")) << tmux.text();
    tmux.keys("Enter");
  }
  ASSERT_TRUE(tmux.wait_for_text("exit=0")) << tmux.text();
  for (const char* name : {"BLUES0.MID", "MORNING1.MID", "WALTZ1.MID"}) {
    EXPECT_TRUE(dir.exists(name)) << name;
    std::string notes = mido_notes(dir, name);
    EXPECT_NE(notes.find(std::string("type ") + (name[0] == 'B' ? "0" : "1")), std::string::npos) << notes;
  }
  // The demonstration's own notes, unchanged: no drum map in automatic mode.
  EXPECT_EQ(count_of(mido_notes(dir, "WALTZ1.MID"), " 35 "), 6);
}

}  // namespace
