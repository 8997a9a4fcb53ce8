/*
 * Checks the drum map, a table that gives a note number for each of 128 notes, in its file form
 * and in its editor. The DrumFile tests save and load maps directly and look at the bytes or at
 * the map in memory. The DrumEditor tests queue all keystrokes first and then call run_drum_setup,
 * which takes them in the order it asks: file name, grid until Esc, whether to save, save name, an
 * overwrite question if the file exists, and description. The screen and work window must be set
 * up before the editor runs, which open_editor does.
 */
#include "setup/drum_map.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "screens/drum_form.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

const std::string UP = scan_key(SCAN_UP);
const std::string DOWN = scan_key(SCAN_DOWN);
const std::string LEFT = scan_key(SCAN_LEFT);
const std::string SHIFT_TAB = scan_key(SCAN_SHIFT_TAB);
const std::string PGDN = scan_key(SCAN_PGDN);
// Clears a field and types a new value into it.
std::string value(const std::string& digits) { return "\x7f" + digits; }

std::string identity_map() {
  std::string out;
  for (int n = 0; n < 128; ++n) out += static_cast<char>(n);
  return out;
}

// The file is a 79-character description padded with blanks, the end-of-file character 0x1A at
// offset 79 and the 128 map bytes from offset 80, 208 bytes in all. Note n is therefore at offset
// 80 + n.
std::string drum_file(const std::string& description, std::string map = identity_map()) {
  std::string record = description;
  record.resize(79, ' ');
  return record + '\x1A' + map;
}

void open_editor(TestProgram& t) {
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  open_work_window(t.p().screen);
}

// Runs the editor over the keys; returns the map it leaves in memory.
void run_editor(TestProgram& t, const std::string& keys) {
  open_editor(t);
  t.keys.type(keys);
  run_drum_setup(t.p());
}

// Window coordinates are one less than screen coordinates in both directions, so window row 3 is
// screen row 4.
std::string window_row(const TestProgram& t, int row, int first, int last) {
  return t.row(row + 1, first + 1, last + 1);
}
uint8_t window_colour(const TestProgram& t, int column, int row) { return t.attribute(column + 1, row + 1) & 0x0F; }

}  // namespace

TEST(DrumFile, SavedAsDescriptionRecordAndMap) {
  TestProgram t;
  reset_drum_map(t.p().drum_map);
  t.p().drum_map.notes[38] = 40;
  t.p().drum_map.description = Text("Roland Kit1");
  t.p().conversion.drum_file_name = Text("KIT");
  save_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  std::string bytes = t.dir.read_file("KIT.DRM");
  ASSERT_EQ(bytes.size(), size_t(DRUM_FILE_SIZE));
  EXPECT_EQ(bytes.substr(0, 11), "Roland Kit1");
  EXPECT_EQ(bytes.substr(11, 68), std::string(68, ' ')) << "blanks up to and including offset 78";
  EXPECT_EQ(bytes[79], '\x1A');
  std::string map = identity_map();
  map[38] = 40;
  EXPECT_EQ(bytes.substr(80), map);

  // Memory is put back to the identity and an empty description, so that what is checked next can
  // only come from the file.
  reset_drum_map(t.p().drum_map);
  t.p().drum_map.description.clear();
  load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  EXPECT_EQ(t.p().drum_map.description.str(), "Roland Kit1");
  EXPECT_EQ(t.p().drum_map.notes[38], 40);
  EXPECT_EQ(t.p().drum_map.notes[39], 39);
}

TEST(DrumFile, DescriptionIsTheFirstSixtyCharactersWithoutTrailingBlanks) {
  struct Case {
    std::string record;
    std::string description;
  };
  // Each record is 80 characters. Text past the sixtieth character is ignored, the sixtieth itself
  // is kept, and the last record loads although it has no 0x1A.
  const Case cases[] = {
      {std::string(60, ' ') + "beyond sixty" + std::string(7, ' ') + '\x1A', ""},
      {std::string(59, ' ') + "X" + "beyond sixty" + std::string(7, ' ') + '\x1A', std::string(59, ' ') + "X"},
      {"GM kit   " + std::string(70, ' ') + '\x1A', "GM kit"},
      {std::string(80, 'Z'), std::string(60, 'Z')},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.dir.write_file("KIT.DRM", c.record + identity_map());
    t.p().conversion.drum_file_name = Text("KIT");
    load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
    EXPECT_EQ(t.p().drum_map.description.str(), c.description) << c.record;
  }
}

TEST(DrumFile, MapBytesAbove127LeaveTheirNoteUnchanged) {
  TestProgram t;
  std::string map = identity_map();
  map[35] = 36;
  map[36] = '\x80';
  map[127] = '\xFF';
  t.dir.write_file("odd.drm", drum_file("foreign", map));
  t.p().conversion.drum_file_name = Text("ODD");
  load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  EXPECT_EQ(t.p().drum_map.notes[35], 36);
  EXPECT_EQ(t.p().drum_map.notes[36], 36);
  EXPECT_EQ(t.p().drum_map.notes[127], 127);
  for (uint8_t note : t.p().drum_map.notes) EXPECT_LE(note, 127);
}

TEST(DrumFile, AShortFileFillsOnlyWhatItHolds) {
  TestProgram t;
  // Zeros make loaded notes stand out. Ninety bytes hold the record and the map bytes of notes 0
  // to 9, so note 10 stays 0.
  for (uint8_t& note : t.p().drum_map.notes) note = 0;
  std::string bytes = drum_file("short");
  bytes.resize(80 + 10);
  t.dir.write_file("S.DRM", bytes);
  t.p().conversion.drum_file_name = Text("S");
  load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  EXPECT_EQ(t.p().drum_map.description.str(), "short");
  EXPECT_EQ(t.p().drum_map.notes[9], 9);
  EXPECT_EQ(t.p().drum_map.notes[10], 0) << "kept its value";

  // Four bytes replace the description but reach no map byte, so note 9 keeps its value from the
  // first load.
  t.dir.write_file("S.DRM", std::string("tiny"));
  load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  EXPECT_EQ(t.p().drum_map.description.str(), "tiny");
  EXPECT_EQ(t.p().drum_map.notes[9], 9);
}

TEST(DrumFile, ShownWhenAsked) {
  TestProgram t;
  open_editor(t);
  t.dir.write_file("KIT.DRM", drum_file("Studio kit"));
  t.p().conversion.drum_file_name = Text("KIT");
  go_to(t.p().screen, 1, 5);
  load_drum_map(t.p().drum_map, t.p().files, t.p().conversion.drum_file_name);
  show_drum_description(t.p());
  EXPECT_EQ(window_row(t, 6, 1, 12), " Studio kit ");
  EXPECT_EQ(console_row(t.p().console), 7);
  EXPECT_EQ(console_column(t.p().console), 1);
}

TEST(DrumFile, AFullDiskEndsTheProgram) {
  TestProgram t;
  FaultyFileServices faulty(t.files);
  // The file needs 208 bytes, so 100 make the save fail. A second Program is built over the faulty
  // file services for this.
  faulty.disk_space = 100;
  Program p(t.keys, faulty, t.printer);
  reset_drum_map(p.drum_map);
  p.conversion.drum_file_name = Text("KIT");
  EXPECT_EQ(run_until_end(p, [&] { save_drum_map(p.drum_map, p.files, p.conversion.drum_file_name); }), ENOSPC);
  EXPECT_FALSE(t.dir.exists("KIT.DRM"));
}

TEST(DrumEditor, ANewUnchangedMapIsSavedAsTheIdentity) {
  TestProgram t;
  // The keys give the name, Esc out of the grid, Y to save, Enter to accept the name offered, then
  // the description.
  run_editor(t,
             "NEWMAP\r\x1b"
             "Y\r"
             "Toms up\r");
  EXPECT_EQ(t.dir.read_file("NEWMAP.DRM"), drum_file("TOMS UP")) << "typed letters are upper case";
  EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
}

TEST(DrumEditor, KeysMoveAroundTheGrid) {
  struct Case {
    const char* what;
    std::string keys;  // after the first prompt, before Esc
    int note;          // that ends up with the value 99
  };
  // A grid column holds 19 notes, so Tab adds 19 and Shift+Tab or Left takes 19 off. Six Tabs
  // reach 114 and the seventh would give 133, so it stays; five Tabs and five Enters give 100, one
  // more Tab 119, and the next is ignored.
  const Case cases[] = {
      {"Enter goes down a note", "\r" + value("99") + "\r", 1},
      {"Up on 0 goes to 127", UP + value("99") + "\r", 127},
      {"Down on 127 goes to 0", UP + DOWN + value("99") + "\r", 0},
      {"Enter on 127 stays", UP + "\r" + value("99") + "\r", 127},
      {"Tab goes across", "\t\t" + value("99") + "\r", 38},
      {"Tab on 114 stays", "\t\t\t\t\t\t\t" + value("99") + "\r", 114},
      {"Tab on 119 stays", "\t\t\t\t\t" + std::string(5, '\r') + "\t\t" + value("99") + "\r", 100 + 19},
      {"Right at the field's end goes across", scan_key(SCAN_END) + scan_key(SCAN_RIGHT) + value("99") + "\r", 19},
      {"Left at the field's start goes back", "\t\t" + LEFT + value("99") + "\r", 19},
      {"Shift+Tab goes back, not below 0", "\t" + SHIFT_TAB + SHIFT_TAB + value("99") + "\r", 0},
      {"PgDn stays", PGDN + value("99") + "\r", 0},
  };
  for (const Case& c : cases) {
    TestProgram t;
    // The first Enter leaves the file name empty, Esc ends the grid and N declines to save. No key
    // may be left over, which shows that the editor took them all.
    run_editor(t, "\r" + c.keys + "\x1b" + "N");
    int changed = -1;
    for (int n = 0; n < 128; ++n)
      if (t.p().drum_map.notes[n] != n) changed = n;
    EXPECT_EQ(changed, c.note) << c.what;
    EXPECT_EQ(t.p().drum_map.notes[c.note], 99) << c.what;
    EXPECT_EQ(t.keys.keys_left(), 0u) << c.what;
  }
}

TEST(DrumEditor, ValuesAbove127AreRefusedAndEscStoresNothing) {
  TestProgram refused;
  // 200 is offered again in the field until a note number is typed.
  run_editor(refused, "\r" + value("200") + "\r\r" + value("40") + "\r\x1bN");
  EXPECT_EQ(refused.p().drum_map.notes[0], 40);
  EXPECT_EQ(refused.p().drum_map.notes[1], 1) << "both Enters on 200 stayed on note 0";

  TestProgram escaped;
  // Esc works even while the field holds a refused value, and leaves note 0 as it was.
  run_editor(escaped, "\r" + value("200") + "\r" + "\x1bN");
  EXPECT_EQ(escaped.p().drum_map.notes[0], 0);

  TestProgram valid;
  run_editor(valid, "\r" + value("50") + "\x1bN");
  EXPECT_EQ(valid.p().drum_map.notes[0], 0) << "Esc does not store even a valid value";
  EXPECT_EQ(valid.keys.keys_left(), 0u);
}

// Note n stands at column 3 + 11 * (n / 19) and row 3 + n % 19: note 38 at column 25, row 3, and
// note 127 at column 69, row 16. Number and value have separate colours; the value's is 14 when it
// differs from its note and 10 otherwise.
TEST(DrumEditor, GridShowsChangedNotesInYellow) {
  TestProgram t;
  std::string map = identity_map();
  map[38] = 40;
  t.dir.write_file("GM.DRM", drum_file("General", map));
  run_editor(t, "GM\r\x1bN");
  EXPECT_EQ(window_row(t, 3, 25, 31), " 38: 40");
  EXPECT_EQ(window_colour(t, 29, 3), 14);
  EXPECT_EQ(window_colour(t, 25, 3), 11);
  EXPECT_EQ(window_row(t, 4, 25, 31), " 39: 39");
  EXPECT_EQ(window_colour(t, 29, 4), 10);
  EXPECT_EQ(window_row(t, 21, 3, 9), " 18: 18");
  EXPECT_EQ(window_row(t, 16, 69, 75), "127:127") << "the last column holds 14 notes";
  EXPECT_EQ(window_row(t, 17, 69, 75), "       ");
  EXPECT_EQ(window_row(t, 1, 27, 53), "S E T   D R U M   N O T E S");
  EXPECT_EQ(t.p().drum_map.description.str(), "General");
}

TEST(DrumEditor, AnsweringNoWritesNothingButKeepsTheMap) {
  TestProgram t;
  run_editor(t, "KIT\r" + value("35") + "\r\x1b" + "N");
  EXPECT_TRUE(t.dir.names().empty());
  EXPECT_EQ(t.p().drum_map.notes[0], 35);
  EXPECT_EQ(t.p().conversion.drum_file_name.str(), "KIT");
}

TEST(DrumEditor, TheSaveNameIsAskedAgainWhenEmptyAPathOrAPattern) {
  TestProgram t;
  // The "\x7f" that clears a rejected name is a literal of its own because A and C are hex digits:
  // written together, "\x7fA" would be read as one longer escape. The last Enter gives an empty
  // description.
  run_editor(t,
             "\r\x1bY"
             "\r"
             "../X\r"
             "\x7f"
             "A\\B\r"
             "\x7f"
             "C:X\r"
             "\x7f"
             "K*\r"
             "\x7f"
             "KIT\r"
             "\r");
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"KIT.DRM"}));
  EXPECT_EQ(t.keys.keys_left(), 0u);

  TestProgram gave_up;
  run_editor(gave_up,
             "\r\x1bY"
             "\x1b");
  EXPECT_TRUE(gave_up.dir.names().empty()) << "Esc at the name saves nothing";
}

TEST(DrumEditor, AnExistingFileIsOverwrittenOnlyWhenConfirmed) {
  for (bool confirm : {false, true}) {
    TestProgram t;
    t.dir.write_file("kit.drm", drum_file("Old"));
    // KIT finds kit.drm whatever the case. The keys set note 0 to 60, leave the grid, ask to save,
    // accept the name and answer the overwrite question; after Y, \x7f clears the old description
    // before the new one is typed.
    run_editor(t, "KIT\r" + value("60") + "\x0d\x1bY\r" + (confirm ? "Y" : "N") + "\x7fNew\r");
    EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"kit.drm"}));
    std::string bytes = t.dir.read_file("kit.drm");
    EXPECT_EQ(bytes.substr(0, 3), confirm ? "NEW" : "Old") << confirm;
    EXPECT_EQ(static_cast<uint8_t>(bytes[80]), confirm ? 60 : 0) << confirm;
    EXPECT_GE(t.keys.bells(), 1) << "the question rings the bell";
  }
}
