/*
 * Checks how the MIDI files of a folder are gathered, sorted, shown in pages and chosen by number.
 * Selection holds a temporary folder and a program with its work window open, builds and sorts the
 * list, and its visit function queues keys and runs the selection screen once. Names are kept from
 * entry 1 on, with entry 0 left empty. The chosen number, the page and the stale mark stay in the
 * program between visits, and several tests depend on that. Most files used are no MIDI files or
 * of Type 3, so a choice ends without the file job.
 */
#include "listing/file_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// A console that puts a mark in a corner of the work window that no page
// ever writes, just after it hands out a chosen key: the mark is still there
// afterwards exactly when the page was not drawn again.
class MarkingConsole : public ScriptedConsole {
 public:
  // Set by Selection once its program exists. read_key passes over a null pointer, but marked()
  // needs it set.
  TextConsole* screen = nullptr;
  // The count is raised before it is compared, so it starts at 1 and the value -1 means that no
  // mark is made.
  int mark_after = -1;  // keys read, counting each byte of an extended key
  uint8_t read_key() override {
    uint8_t code = ScriptedConsole::read_key();
    // The mark is made after the key is read but before the program acts on it, so whatever the
    // key causes to be drawn comes later and wipes it.
    if (++keys_read_ == mark_after && screen != nullptr) screen->screen_cells[cell_offset(70, 24)] = '#';
    return code;
  }
  bool marked() const { return screen->screen_cells[cell_offset(70, 24)] == '#'; }

 private:
  int keys_read_ = 0;
};

// The three digits with leading zeros make the order of the names the order of the numbers, so up
// to 999 the entry n of the sorted list is file n.
std::string numbered(int n) {
  char name[16];
  std::snprintf(name, sizeof name, "F%03d.MID", n);
  return name;
}

// A file of a type no program knows: its header is shown and nothing else is
// done with it, so the selection is seen without the file job.
const Bytes TYPE3 = SmfBuilder(3, 120).track().end_of_track().track().end_of_track().bytes();

// The order of the members matters, as they are built from top to bottom: files needs the path of
// dir, and program is made from keys, files and printer.
struct Selection {
  TempDirectory dir;
  MarkingConsole keys;
  MemoryPrinter printer;
  PosixFileServices files{dir.path()};
  Program program{keys, files, printer};

  // The menu state 2 is the listing choice and 3 the conversion. The numbered files hold plain
  // text, so choosing one rings the bell and brings a pop-up that takes one more key.
  explicit Selection(int count = 0, uint8_t menu_state = 2) {
    keys.screen = &program.console;
    init_toolkit(program.screen);
    setup_screen(program.screen);
    open_work_window(program.screen);
    program.shell.menu_state = menu_state;
    for (int n = 1; n <= count; ++n) dir.write_file(numbered(n), "not a MIDI file");
    rebuild();
  }
  Program& p() { return program; }
  // The list is built in the order of the real file names, so it has to be sorted afterwards by
  // the names it shows.
  void rebuild() {
    p().file_list.count = build_file_list(p());
    sort_file_list(p(), 1, p().file_list.count);
  }
  // The script must hold every key the visit waits for, also those for pop-ups, or ScriptExhausted
  // is thrown out of here.
  void visit(const std::string& script) {
    keys.type(script);
    run_file_selection(p());
  }
  // Rows and columns of the work window.
  std::string row(int r, int first = 1, int last = 78) const {
    // Window row 1 and column 1 are row 2 and column 2 of the screen, hence the 1 added to each.
    return screen_row_text(program.console, r + 1, first + 1, last + 1).str();
  }
  uint8_t attribute(int column, int r) const { return screen_attribute_at(program.console, column + 1, r + 1); }
  // Looks for the text anywhere in a row and gives the topmost hit, or 0 when there is none.
  int find_row(const std::string& text) const {
    for (int r = 1; r <= 23; ++r)
      if (row(r).find(text) != std::string::npos) return r;
    return 0;
  }
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (int n = 1; n <= program.file_list.count; ++n) out.push_back(program.file_list.names[n].str());
    return out;
  }
};

const std::string PGUP = scan_key(SCAN_PGUP);
const std::string PGDN = scan_key(SCAN_PGDN);

}  // namespace

TEST(FileList, BaseNamesOfTheMidiFilesInAnyCaseWithAliases) {
  Selection s;
  s.dir.write_file("song.mid", "x");
  s.dir.write_file("Beat.Mid", "x");
  s.dir.write_file("EIGHTCHR.MID", "x");
  s.dir.write_file("my long song name.mid", "x");
  s.dir.write_file("readme.txt", "x");
  s.dir.write_file("NOTMIDI", "x");
  // A folder whose name ends like a MIDI file must not get into the list.
  std::filesystem::create_directory(s.dir.path() + "/folder.mid");
  s.p().file_list.stale = true;
  s.rebuild();
  EXPECT_EQ(s.names(), (std::vector<std::string>{"BEAT", "EIGHTCHR", "MYLONG~1", "SONG"}));
  EXPECT_FALSE(s.p().file_list.stale);
  EXPECT_TRUE(s.p().file_list.names[0].empty());
  // With four names in the list, entry 5 is the first one behind it and has to be empty, as entry
  // 0 is.
  EXPECT_TRUE(s.p().file_list.names[5].empty());
}

TEST(FileList, MoreThanTheListHoldsKeepsTheFirstRealNamesAndSaysSo) {
  Selection s;
  for (int n = 1; n <= FILE_LIST_CAPACITY; ++n) s.dir.write_file(numbered(n), "x");
  // With this one there are 1000 files for 999 places. In byte order a small "a" comes after "F",
  // so it is the one left out. Ordered without regard to case it would be first and push F999 out.
  s.dir.write_file("a.mid", "x");  // after every "F" in the order of the real names
  s.rebuild();
  ASSERT_EQ(s.p().file_list.count, FILE_LIST_CAPACITY);
  EXPECT_TRUE(s.p().file_list.truncated);
  EXPECT_EQ(s.names().front(), "F001");
  EXPECT_EQ(s.names().back(), "F999");

  s.visit("\x1b");
  EXPECT_EQ(screen_row_text(s.p().console, 25).str().substr(20, 57),
            "List Standard Midi File Sequences  (first 999 files only)");

  std::filesystem::remove(s.dir.path() + "/a.mid");
  s.rebuild();
  // The mark says that a file was left out, not that the list is full.
  EXPECT_FALSE(s.p().file_list.truncated) << "exactly 999 fit";
}

TEST(FileList, SortPlacesPrefixesFirstAndComparesUnsignedBytes) {
  struct Case {
    std::vector<std::string> names;
    std::vector<std::string> sorted;
  };
  // The cases cover a prefix before the longer name, "SONG10" before "SONG2" because 1 is below 2,
  // and equal names, which must all be kept. The byte 80 sorts last only if bytes are compared
  // unsigned; as a signed char it would be -128 and come first.
  const Case cases[] = {
      {{"B", "AB"}, {"AB", "B"}},
      {{"AB", "A"}, {"A", "AB"}},
      {{"SONG10", "SONG2", "SONG1"}, {"SONG1", "SONG10", "SONG2"}},
      {{"\x80", "Z", "_", "1", "~"}, {"1", "Z", "_", "~", "\x80"}},
      {{"X", "X", "A", "X"}, {"A", "X", "X", "X"}},
      {{"ONLY"}, {"ONLY"}},
  };
  for (const Case& c : cases) {
    Selection s;
    for (size_t i = 0; i < c.names.size(); ++i) s.p().file_list.names[i + 1] = Text(c.names[i]);
    s.p().file_list.count = static_cast<int32_t>(c.names.size());
    sort_file_list(s.p(), 1, s.p().file_list.count);
    EXPECT_EQ(s.names(), c.sorted) << c.names[0];
  }
}

TEST(FileList, SortHandlesAFullListInEveryOrder) {
  // Random, sorted, reversed and equal lists of 999, with several seeds for the pivot.
  for (uint32_t seed : {1u, 77u, 4242u}) {
    for (int order = 0; order < 4; ++order) {
      Selection s;
      // The pivot is drawn from this state, so setting it makes each run repeatable.
      s.p().random_state = seed;
      std::vector<std::string> names;
      uint32_t r = seed;
      for (int n = 0; n < FILE_LIST_CAPACITY; ++n) {
        // The unsigned arithmetic wraps at 32 bits, which is well defined and makes the same names
        // on every machine.
        r = r * 1103515245u + 12345u;
        std::string name;
        // The top three bits give a length of 1 to 8. The largest shift is 7 * 3 + 8 = 29, still
        // below 32. With just four letters the short names often repeat, so equal keys come up in
        // the random list too.
        for (int k = 0; k < 1 + static_cast<int>(r >> 29); ++k) name += static_cast<char>('A' + (r >> (k * 3 + 8)) % 4);
        names.push_back(order == 3 ? std::string("SAME") : name);
      }
      if (order == 1) std::sort(names.begin(), names.end());
      // Sorting through reverse iterators leaves the names in falling order.
      if (order == 2) std::sort(names.rbegin(), names.rend());
      for (int n = 0; n < FILE_LIST_CAPACITY; ++n) s.p().file_list.names[n + 1] = Text(names[n]);
      s.p().file_list.count = FILE_LIST_CAPACITY;
      sort_file_list(s.p(), 1, FILE_LIST_CAPACITY);
      std::sort(names.begin(), names.end());
      EXPECT_EQ(s.names(), names) << "seed " << seed << " order " << order;
      // A sort that ran below its lower bound would have put a name into entry 0.
      EXPECT_TRUE(s.p().file_list.names[0].empty());
    }
  }
}

TEST(FileList, SortKeepsToItsRangeAndIgnoresAnEmptyOne) {
  Selection s;
  const char* names[] = {"", "D", "C", "B", "A"};
  for (int n = 1; n <= 4; ++n) s.p().file_list.names[n] = Text(names[n]);
  s.p().file_list.count = 4;
  // Only entries 2 and 3 may change: C and B trade places, while D and A stay although they are
  // out of order.
  sort_file_list(s.p(), 2, 3);
  EXPECT_EQ(s.names(), (std::vector<std::string>{"D", "B", "C", "A"}));
  // An upper bound below the lower one is what an empty list gives, and nothing may move.
  sort_file_list(s.p(), 1, 0);
  EXPECT_EQ(s.names(), (std::vector<std::string>{"D", "B", "C", "A"}));
}

TEST(FileList, FileExistsAnswersForOneNameInAnyCase) {
  Selection s;
  s.dir.write_file("song.mid", "x");
  s.dir.write_file("Kit.drm", "x");
  EXPECT_TRUE(file_exists(s.p(), "SONG.MID"));
  EXPECT_TRUE(file_exists(s.p(), "song.Mid"));
  EXPECT_TRUE(file_exists(s.p(), "KIT.DRM"));
  EXPECT_FALSE(file_exists(s.p(), "MIDFILTR.CFG"));
  EXPECT_FALSE(file_exists(s.p(), "*.MID")) << "a pattern is not a name";
  EXPECT_FALSE(file_exists(s.p(), "S?NG.MID"));
  EXPECT_FALSE(file_exists(s.p(), ".MID"));
  EXPECT_FALSE(file_exists(s.p(), "../SONG.MID"));
}

TEST(FileList, PageShowsFiveColumnsOfNumberedNames) {
  Selection s(12);
  // show_file_page takes the page from this field, so it has to be set before the call.
  s.p().toolkit.field_page = 1;
  show_file_page(s.p());
  EXPECT_EQ(s.row(2, 20, 57), " S T A N D A R D   M I D I   F I L E S");
  EXPECT_EQ(s.row(2, 58, 78), std::string(21, ' ')) << "no page number for one page";
  std::string first_row;
  // A number of two places, a blank, a name of four and 8 blanks make 15 columns. Five of them are
  // 75, which fills columns 4 to 78 exactly.
  for (int n = 1; n <= 5; ++n) first_row += " " + std::to_string(n) + " F00" + std::to_string(n) + std::string(8, ' ');
  EXPECT_EQ(s.row(4, 4, 78), first_row);
  EXPECT_EQ(s.row(5, 4, 10), " 6 F006");
  EXPECT_EQ(s.row(6, 4, 40), "11 F011" + std::string(8, ' ') + "12 F012" + std::string(15, ' '));
  EXPECT_EQ(s.row(7, 1, 78), std::string(78, ' '));
  // In " 1 F001" from column 4 on, the digit stands in column 5 and the name starts in column 7.
  EXPECT_EQ(s.attribute(5, 4) & 0x0F, 11) << "numbers in colour 11";
  EXPECT_EQ(s.attribute(7, 4) & 0x0F, 10) << "names in colour 10";
}

// A page has 18 rows of 5 names. Page 3 starts at 2 * 90 + 1 = 181, and its 20 names fill rows 4
// to 7, with number 200 in the fifth column, at 4 + 4 * 15 = 64.
TEST(FileList, PagesOfNinetyWithPageNumber) {
  Selection s(200);
  s.p().toolkit.field_page = 3;
  show_file_page(s.p());
  EXPECT_EQ(s.row(2, 68, 75), "Page # 3");
  EXPECT_FALSE(s.attribute(68, 2) & 0x08) << "the page number is dim";
  EXPECT_EQ(s.row(4, 4, 11), "181 F181");
  EXPECT_EQ(s.row(4, 19, 26), "182 F182");
  EXPECT_EQ(s.row(7, 64, 71), "200 F200");
  EXPECT_EQ(s.row(8, 1, 78), std::string(78, ' '));
  // An empty list still has one page, and the number 0 lies on page 1, so neither gives a page 0.
  EXPECT_EQ(file_page_count(0), 1);
  EXPECT_EQ(file_page_count(90), 1);
  EXPECT_EQ(file_page_count(91), 2);
  EXPECT_EQ(file_page_count(450), 5);
  EXPECT_EQ(file_page_of(0), 1);
  EXPECT_EQ(file_page_of(90), 1);
  EXPECT_EQ(file_page_of(91), 2);
}

TEST(FileSelection, PromptRowFollowsTheCount) {
  struct Case {
    int count;
    int row;  // of the work window
  };
  // The prompt stays at row 21 while the names leave room. 80 files end in row 19, 81 need row 20
  // and 86 need row 21, so the prompt moves to 22 and 23. From 90 on the first page is full and
  // the row stays.
  for (const Case& c : {Case{0, 21}, Case{80, 21}, Case{81, 22}, Case{85, 22}, Case{86, 23}, Case{90, 23}, Case{91, 23},
                        Case{200, 23}}) {
    Selection s(c.count);
    s.visit("\x1b");
    EXPECT_EQ(s.row(c.row, 1, 16), " Select A File: ") << c.count << " files";
    EXPECT_EQ(s.find_row("Select A File"), c.row) << c.count << " files";
  }
}

TEST(FileSelection, EntryIsThreeDigitsWideFromOneHundredFiles) {
  // The keys 1, 0, 0 make 100 in a field of three places, 10 in one of two.
  for (int count : {99, 100}) {
    Selection s(count);
    // The 1 is offered in the field, and the first key of the script, the delete code, removes it
    // again.
    s.p().selection.selected_number = 1;
    // The script is split into two literals because a hex escape takes in all hex digits that
    // follow: written as one, the digits of 100 would belong to the escape.
    s.visit(
        "\x7f"
        "100\r ");  // the blank answers the pop-up about the file, which is no MIDI file
    EXPECT_EQ(s.p().selection.selected_number, count == 100 ? 100 : 10) << count;
    EXPECT_EQ(s.p().selection.selected_name.str(), count == 100 ? "F100" : "F010") << count;
  }
}

TEST(FileSelection, TitleByMenuChoice) {
  Selection list(3, 2);
  list.visit("\x1b");
  EXPECT_EQ(screen_row_text(list.p().console, 25).str().substr(20, 34), "List Standard Midi File Sequences ");
  Selection convert(3, 3);
  convert.visit("\x1b");
  EXPECT_EQ(screen_row_text(convert.p().console, 25).str().substr(20, 28), "Convert Standard Midi Files ");
}

TEST(FileSelection, PageKeysMoveWithinThePages) {
  Selection s(200);
  s.p().selection.selected_number = 1;
  // The two keys go from page 1 to page 2 and then to page 3, the last one for 200 files.
  s.visit(PGDN + PGDN + "\x1b");
  EXPECT_EQ(s.row(2, 68, 75), "Page # 3");
  EXPECT_EQ(s.row(4, 4, 11), "181 F181");
  EXPECT_EQ(s.p().selection.saved_page, 3) << "Esc keeps the page on show for the next visit";

  // PgDn on the last page and PgUp on the first leave the page as it is, undrawn.
  Selection last(200);
  last.p().selection.saved_page = 3;
  // A page key arrives as two bytes, so the mark is made when the key is complete.
  last.keys.mark_after = 2;
  last.visit(PGDN + "\x1b");
  EXPECT_EQ(last.row(2, 68, 75), "Page # 3");
  EXPECT_TRUE(last.keys.marked()) << "not drawn again";

  Selection first(200);
  first.keys.mark_after = 2;
  first.visit(PGUP + "\x1b");
  EXPECT_EQ(first.row(2, 68, 75), "Page # 1");
  EXPECT_TRUE(first.keys.marked()) << "not drawn again";

  // This is the counter-check: on a real change of page the mark has to go, which shows that the
  // two checks above can fail.
  Selection moved(200);
  moved.keys.mark_after = 2;
  moved.visit(PGDN + "\x1b");
  EXPECT_EQ(moved.row(2, 68, 75), "Page # 2");
  EXPECT_FALSE(moved.keys.marked()) << "a new page is drawn";
}

TEST(FileSelection, ZeroAndNumbersAboveTheCountEndTheScreen) {
  Selection zero(5);
  zero.p().selection.selected_number = 3;
  zero.visit(
      "\x7f"
      "0\r");
  // The 0 is accepted with Enter like any entry, and the end comes from the empty name. A number
  // above the count instead turns the last key into Esc, as the next cases show.
  EXPECT_EQ(zero.p().selection.selected_number, 0);
  EXPECT_TRUE(zero.p().selection.selected_name.empty()) << "the empty entry 0 ends the shell's loop";
  EXPECT_EQ(zero.p().toolkit.last_key, KEY_ENTER);

  Selection above(5);
  above.p().selection.selected_number = 3;
  above.visit(
      "\x7f"
      "6\r");
  EXPECT_EQ(above.p().toolkit.last_key, KEY_ESC) << "as if Esc was pressed";

  // With no files even 1 is above the count, and the page is still drawn with its title.
  Selection empty(0);
  empty.visit(
      "\x7f"
      "1\r");
  EXPECT_EQ(empty.p().toolkit.last_key, KEY_ESC);
  EXPECT_EQ(empty.row(2, 20, 57), " S T A N D A R D   M I D I   F I L E S");
}

TEST(FileSelection, KeysThatAreNotDigitsOnlyBringThePromptBack) {
  Selection s(5);
  s.p().selection.selected_number = 2;
  // The other character, the arrow and the tab must not end the entry or get into the number. The
  // bell count below shows that only x is refused with a ring.
  s.visit(std::string("x") + scan_key(SCAN_UP) + "\t" +
          "\x7f"
          "4\r ");
  EXPECT_EQ(s.p().selection.selected_number, 4);
  EXPECT_EQ(s.p().selection.selected_name.str(), "F004");
  EXPECT_EQ(s.keys.bells(), 2) << "x is refused; then the pop-up about the file that is no MIDI file rings";
}

TEST(FileSelection, AChosenFileShowsItsHeaderLineAndDefaults) {
  Selection s;
  s.dir.write_file("my long song name.mid", TYPE3);
  s.dir.write_file("other.mid", TYPE3);
  s.rebuild();
  ASSERT_EQ(s.names(), (std::vector<std::string>{"MYLONG~1", "OTHER"}));
  s.p().selection.selected_number = 1;
  // A leftover value is planted here, so the 0 found later shows that the results are reset for
  // the new file.
  s.p().file.results.first_tempo = 99;
  s.visit("\r ");
  EXPECT_EQ(s.p().toolkit.last_key, ' ') << "the key read after the header";
  EXPECT_EQ(s.keys.now_ms(), 3000u) << "a Type 3 file is shown for 3 seconds";
  int r = s.find_row(" Standard Midi File Type: 3    2 Tracks    Resolution: 120 ppq");
  EXPECT_GT(r, 0) << s.row(21) << "\n" << s.row(22);
  EXPECT_EQ(s.p().file.header.format, 3);
  EXPECT_EQ(s.p().file.header.track_count, 2);
  EXPECT_EQ(s.p().file.header.division, 120);
  // Before any time signature is read the meter is 4/4: 4 * 120 = 480 ticks a measure.
  EXPECT_EQ(s.p().file.meter.ticks_per_measure, 480);
  EXPECT_EQ(s.p().file.meter.ticks_per_beat, 120);
  EXPECT_EQ(s.p().file.results.first_tempo, 0);
  // 8 bytes of chunk id and length and 6 of data make 14, the place of the first track chunk, so
  // no track has been walked.
  EXPECT_EQ(s.p().file.walk.next_chunk_position, 14);
  EXPECT_EQ(s.p().file.input.file, NO_FILE) << "closed again";
  EXPECT_EQ(s.p().selection.selected_name.str(), "MYLONG~1");
}

TEST(FileSelection, Type3WaitsForAKeyAfterItsPause) {
  Selection s;
  s.dir.write_file("A.MID", TYPE3);
  s.rebuild();
  s.p().selection.selected_number = 1;
  s.keys.type("\r");
  // The script ends with Enter, so the throw marks the wait for a key. The clock at 3000 shows
  // that the pause came before that wait and was not cut short.
  EXPECT_THROW(run_file_selection(s.p()), ScriptExhausted);
  EXPECT_EQ(s.keys.now_ms(), 3000u);
}

// A Type 2 file goes on to the file job as a Type 1 file does: no pause, its track table.
TEST(FileSelection, AType2FileIsListedLikeAType1File) {
  Selection s;
  s.dir.write_file("A.MID",
                   SmfBuilder(2, 96).track().note_on(0, 0, 60, 64).end_of_track().track().end_of_track().bytes());
  s.rebuild();
  s.p().selection.selected_number = 1;
  s.keys.type("\r");
  EXPECT_THROW(run_file_selection(s.p()), ScriptExhausted) << "at the printer question";
  // The clock has not moved, so the throw comes without the 3 seconds that a Type 3 file takes.
  EXPECT_EQ(s.keys.now_ms(), 0u);
  EXPECT_GT(s.find_row("Midi File Type: 2     2 Tracks"), 0);
  EXPECT_GT(s.find_row(" Send Listing to Printer? "), 0);
}

TEST(FileSelection, AFileThatIsNotThereIsSkippedSilentlyAndOneThatIsNotMidiSaysSo) {
  Selection s(3);
  s.dir.write_file("F002.MID", "MThd but not quite");
  // The file is removed after the list was built, so its name can still be chosen.
  std::filesystem::remove(s.dir.path() + "/F003.MID");
  for (int n : {2, 3}) {
    SCOPED_TRACE(n);
    bool gone = n == 3;
    s.p().selection.selected_number = n;
    // The bell counter runs on over both rounds, so the count before the visit is taken off
    // afterwards.
    int bells = s.keys.bells();
    s.visit(gone ? "\r" : "\r ");
    // The blank must be used up by the pop-up. For the missing file there is no blank in the
    // script, so a wait would throw.
    EXPECT_EQ(s.keys.keys_left(), 0u) << "the file that is there waits for a key";
    EXPECT_EQ(s.keys.bells() - bells, gone ? 0 : 1);
    EXPECT_EQ(s.keys.now_ms(), 0u);
    EXPECT_EQ(s.find_row("Standard Midi File Type"), 0);
    EXPECT_EQ(s.p().file.input.file, NO_FILE);
    EXPECT_EQ(s.p().selection.selected_name.str(), n == 2 ? "F002" : "F003");
  }
}

TEST(FileSelection, TheNextVisitStartsOnThePageOfTheLastFile) {
  Selection s(200);
  s.p().selection.selected_number = 1;
  s.visit(
      "\x7f"
      "95\r ");  // the blank answers the pop-up about the file, which is no MIDI file
  // Page 2 holds the numbers 91 to 180, so file 95 sets it.
  EXPECT_EQ(s.p().selection.saved_page, 2);
  s.visit("\x1b");
  EXPECT_EQ(s.row(2, 68, 75), "Page # 2");
  // The prompt text takes 16 columns, so the number begins in column 17, in a field of three
  // places because there are at least 100 files.
  EXPECT_EQ(s.row(23, 17, 19), "95 ") << "the number is offered again";
}

TEST(FileSelection, AStaleListIsBuiltAgainWithTheNewFileInPlace) {
  Selection s(3);
  s.dir.write_file("F002A.MID", "x");
  // The visit builds the list anew because of this mark; no rebuild is called here.
  s.p().file_list.stale = true;
  s.visit("\x1b");
  EXPECT_EQ(s.names(), (std::vector<std::string>{"F001", "F002", "F002A", "F003"}));
  // The third column begins at 4 + 2 * 15 = 34. F002A takes number 3 there, and F003 moves on to
  // 4.
  EXPECT_EQ(s.row(4, 34, 42), " 3 F002A ");
}

TEST(FileSelection, AutomaticModeStepsThroughEveryFileWithoutWaiting) {
  Selection s;
  s.dir.write_file("B.MID", TYPE3);
  s.dir.write_file("a.mid", TYPE3);
  s.rebuild();
  s.p().shell.auto_mode = true;
  // Each automatic visit adds 1 to the number before it opens a file, so the start has to be 0 for
  // the first file.
  s.p().selection.selected_number = 0;
  for (int visit = 1; visit <= 2; ++visit) {
    run_file_selection(s.p());  // no key script: a wait would throw
    EXPECT_EQ(s.p().selection.selected_number, visit);
    EXPECT_EQ(s.p().selection.selected_name.str(), visit == 1 ? "A" : "B");
    EXPECT_NE(s.p().toolkit.last_key, KEY_ESC);
    EXPECT_GT(s.find_row(visit == 1 ? " Select A File: 1    " : " Select A File: 2    "), 0);
    EXPECT_GT(s.find_row("Standard Midi File Type: 3"), 0);
  }
  // The third visit comes to number 3 with only two files, which ends as Esc. It shows no file, so
  // the clock stays at 2 * 3000 = 6000.
  run_file_selection(s.p());
  EXPECT_EQ(s.p().toolkit.last_key, KEY_ESC) << "past the count the run ends";
  EXPECT_EQ(s.keys.now_ms(), 6000u);
}

TEST(FileSelection, EscTypedDuringAnAutomaticRunStopsIt) {
  Selection s;
  s.dir.write_file("A.MID", TYPE3);
  s.rebuild();
  s.p().shell.auto_mode = true;
  // The key is waiting from time 0, so the visit finds it before it opens the file. An opened Type
  // 3 file would have moved the clock by 3000.
  s.keys.type_at(0, "\x1b");
  run_file_selection(s.p());
  EXPECT_EQ(s.p().toolkit.last_key, KEY_ESC);
  EXPECT_EQ(s.keys.now_ms(), 0u) << "the file was not opened";
}

TEST(FileSelection, EscReturnsToTheMainMenuNotTheExitQuestion) {
  TestProgram t;
  t.dir.write_file("SONG.MID", "x");
  // The x passes the opening screen, F2 opens the file list and Esc leaves it. The main menu then
  // waits for a key that is not there, so the exception is the expected end.
  t.keys.type("x" + function_key(2) + "\x1b");
  EXPECT_THROW(run_until_end(t.p(), [&] { run_program(t.p()); }), ScriptExhausted);
  EXPECT_EQ(t.row(20, 32, 50), "Select a Function: ");
  EXPECT_EQ(t.row(12, 21, 59).find("Exit"), std::string::npos);
  // The count shows that F2 did reach the file list, so the menu seen above is the one after the
  // return.
  EXPECT_EQ(t.p().file_list.count, 1);
}
