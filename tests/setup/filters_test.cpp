/*
 * Checks how the 16 filter categories are read from and written to MidFiltr.CFG, and how the form
 * turns them over. Both halves compare states as a row of 16 letters: flags() reads the row out of
 * a program, and file_of() turns the same row into the file expected on disk. The file tests put
 * bytes into the test's own directory and load them. The form tests open the work window, load the
 * settings, queue the keys and only then run the form, because it takes its keys from that queue.
 */
#include "setup/filters.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

#include "screens/filter_form.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// The categories as a row of letters, A allowed and F filtered, 1 to 16.
std::string flags(const Program& p) {
  std::string out;
  // Categories count from 1 and letters from 0, so category 7 is the letter at index 6.
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) out += category_allowed(p.file.filters, k) ? 'A' : 'F';
  return out;
}

// Takes a row of at least 16 letters; whatever is not A becomes Filter. "AF..." gives "Allow
// 1\r\nFilter 2\r\n...".
std::string file_of(const std::string& letters) {
  std::string out;
  for (int k = 1; k <= FILTER_CATEGORIES; ++k)
    out += (letters[k - 1] == 'A' ? "Allow " : "Filter ") + std::to_string(k) + "\r\n";
  return out;
}

// Only category 7 is filtered at the start, so a result equal to this row means that no setting
// was changed.
const std::string START = "AAAAAAFAAAAAAAAA";

void open_form(TestProgram& t) {
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  open_work_window(t.p().screen);
}

// Work-window rows and columns.
std::string window_row(const TestProgram& t, int row, int first, int last) {
  // The window lies one cell inside the screen: window row 4, columns 7 to 39, is screen row 5,
  // columns 8 to 40.
  return t.row(row + 1, first + 1, last + 1);
}
// The mask keeps the text colour and drops the background. Column comes before row here, the other
// way round from window_row().
uint8_t window_colour(const TestProgram& t, int column, int row) { return t.attribute(column + 1, row + 1) & 0x0F; }

}  // namespace

TEST(FilterFile, StartValuesWithoutAFile) {
  TestProgram t;
  // Everything is filtered first, so the fifteen A's in START can only have come from loading.
  for (int k = 1; k <= FILTER_CATEGORIES; ++k) t.p().file.filters.allowed[k] = false;
  load_filter_settings(t.p().file.filters, t.p().files);
  EXPECT_EQ(flags(t.p()), START);
  EXPECT_FALSE(t.dir.exists("MidFiltr.CFG")) << "loading writes nothing";
  // Numbers outside 1 to 16 count as not allowed.
  EXPECT_FALSE(category_allowed(t.p().file.filters, 0));
  EXPECT_FALSE(category_allowed(t.p().file.filters, 17));
}

TEST(FilterFile, EachLineInOrderIsAllowOrFilterInAnyCaseWithAnyLineEnd) {
  struct Case {
    const char* what;
    std::string content;
    std::string expected;
    std::vector<int> bad_lines;  // left at their start values
  };
  const std::string rest13 = file_of(START).substr(std::string("Allow 1\r\nAllow 2\r\nAllow 3\r\n").size());
  const std::string all_filtered = file_of("FFFFFFFFFFFFFFFF");
  std::string lf = all_filtered;
  std::string cr = all_filtered;
  lf.erase(std::remove(lf.begin(), lf.end(), '\r'), lf.end());
  // Each "\r\n" first becomes "\r\r", then the pair is folded into one CR. The comparison matches
  // CR only, as a plain unique() would also shorten "Filter 11" to "Filter 1".
  std::replace(cr.begin(), cr.end(), '\n', '\r');
  cr.erase(std::unique(cr.begin(), cr.end(), [](char a, char b) { return a == '\r' && b == '\r'; }), cr.end());
  std::vector<int> missing;
  for (int k = 4; k <= 16; ++k) missing.push_back(k);
  std::vector<int> every_line;
  for (int k = 1; k <= 16; ++k) every_line.push_back(k);
  const Case cases[] = {
      {"the file as written", file_of(START), START, {}},
      {"LF line ends", lf, std::string(16, 'F'), {}},
      {"CR line ends", cr, std::string(16, 'F'), {}},
      {"a UTF-8 byte order mark first", "\xEF\xBB\xBF" + all_filtered, std::string(16, 'F'), {}},
      {"any letter case, blanks in front",
       "allow 1\r\nFILTER 2\r\n  fIlTeR 3\r\n" + rest13,
       "AFF" + START.substr(3),
       {}},
      {"a longer word is neither", "Filter 1\r\nAllowed 2\r\nFiltered 3\r\n" + rest13, "FAA" + START.substr(3), {2, 3}},
      {"a word of its own is neither", "Filter 1\r\nyes\r\nA\r\n" + rest13, "FAA" + START.substr(3), {2, 3}},
      {"the number is not read",
       "Filter 2\nAllow 1\n" + file_of(START).substr(std::string("Allow 1\r\nAllow 2\r\n").size()),
       "FA" + START.substr(2),
       {}},
      {"missing lines keep their start values", "Filter 1\r\nFilter 2\r\nFilter 3\r\n", "FFF" + START.substr(3),
       missing},
      {"an empty line is neither", "Filter 1\r\n\r\nFilter 3\r\n" + rest13, "FAF" + START.substr(3), {2}},
      {"a last line without its end counts", all_filtered.substr(0, all_filtered.size() - 2), std::string(16, 'F'), {}},
      {"a long line is one line",
       "F" + std::string(79, 'x') + "Allow\r\nFilter 2\r\nFilter 3\r\n" + rest13,
       "AFF" + START.substr(3),
       {1}},
      {"an empty file", "", START, every_line},
      {"lines beyond 16 are not read", all_filtered + "Allow 17\r\n", std::string(16, 'F'), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    t.dir.write_file("MidFiltr.CFG", c.content);
    const FilterFileReading reading = read_filter_file(t.p().files);
    t.p().file.filters = reading.filters;
    EXPECT_EQ(flags(t.p()), c.expected);
    EXPECT_EQ(reading.bad_lines, c.bad_lines);
    // Wrong words, missing lines and even an empty file still count as readable; they are reported
    // through bad_lines alone.
    EXPECT_TRUE(reading.readable);
  }
}

TEST(FilterFile, TheFirstMenuSaysOnceThatLinesWereNeitherWord) {
  struct Case {
    std::string content;
    std::string note;
  };
  const std::string rest = file_of(START).substr(std::string("Allow 1\r\nAllow 2\r\n").size());
  const Case cases[] = {
      {file_of(START), ""},
      {"Allow 1\r\nyes\r\n" + rest, "MidFiltr.CFG line 2 not Allow/Filter: start value used"},
      {"Allow 1\r\n", "MidFiltr.CFG: 15 lines not Allow/Filter: start values used"},
  };
  for (const Case& c : cases) {
    TestProgram t;
    t.dir.write_file("MidFiltr.CFG", c.content);
    EXPECT_EQ(filter_file_note(read_filter_file(t.p().files)).str(), c.note) << c.content;
    EXPECT_LE(c.note.size(), 59u) << "the status line's room after its Esc words";
  }
}

TEST(FilterFile, FoundInAnyLetterCase) {
  TestProgram t;
  // This row differs from START in 14 places, so a file that was not found would show.
  t.dir.write_file("midfiltr.cfg", file_of("FFFFFFFFFFFFFFFA"));
  load_filter_settings(t.p().file.filters, t.p().files);
  EXPECT_EQ(flags(t.p()), "FFFFFFFFFFFFFFFA");
}

TEST(FilterFile, SavedAsSixteenLinesEndedByCrLf) {
  TestProgram t;
  load_filter_settings(t.p().file.filters, t.p().files);
  save_filter_settings(t.p().file.filters, t.p().files);
  EXPECT_EQ(t.dir.read_file("MidFiltr.CFG"),
            "Allow 1\r\nAllow 2\r\nAllow 3\r\nAllow 4\r\nAllow 5\r\nAllow 6\r\nFilter 7\r\nAllow 8\r\n"
            "Allow 9\r\nAllow 10\r\nAllow 11\r\nAllow 12\r\nAllow 13\r\nAllow 14\r\nAllow 15\r\nAllow 16\r\n");
  // One category is turned each way, so both words are written in a place where the first save had
  // the other.
  t.p().file.filters.allowed[16] = false;
  t.p().file.filters.allowed[7] = true;
  save_filter_settings(t.p().file.filters, t.p().files);
  load_filter_settings(t.p().file.filters, t.p().files);
  EXPECT_EQ(flags(t.p()), "AAAAAAAAAAAAAAAF");
}

TEST(FilterFile, AFullDiskEndsTheProgram) {
  TestProgram t;
  FaultyFileServices faulty(t.files);
  // The whole file takes 152 bytes, so the write must fail partway.
  faulty.disk_space = 20;
  Program p(t.keys, faulty, t.printer);
  load_filter_settings(p.file.filters, p.files);
  // The failed save does not return to its caller: it ends the program with the error number as
  // the exit code.
  int code = run_until_end(p, [&] { save_filter_settings(p.file.filters, p.files); });
  EXPECT_EQ(code, ENOSPC);
  EXPECT_FALSE(t.dir.exists("MidFiltr.CFG")) << "no half-written file is left";
}

TEST(FilterForm, LabelsLeadersAndStates) {
  TestProgram t;
  open_form(t);
  load_filter_settings(t.p().file.filters, t.p().files);
  // With Esc already queued the form draws itself, ends at once and leaves its picture for the
  // checks below.
  t.keys.type("\x1b");
  run_filter_setup(t.p());
  EXPECT_EQ(window_row(t, 2, 25, 55), "S E T   M I D I   F I L T E R S");
  // The literal is split before the state because "A" is a hex digit and would be read as part of
  // the \xF9 escape. "Allowed " has a trailing blank to match the eight columns of "FILTERED".
  EXPECT_EQ(window_row(t, 4, 7, 39),
            "1) Patch Changes\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9\xF9"
            "Allowed ");
  EXPECT_EQ(window_row(t, 16, 7, 39),
            "7) Other Controllers\xF9\xF9\xF9\xF9\xF9"
            "FILTERED");
  EXPECT_EQ(window_row(t, 18, 7, 39),
            "8) External Controller\xF9\xF9\xF9"
            "Allowed ");
  EXPECT_EQ(window_row(t, 4, 45, 71),
            "09) Pitch Bend\xF9\xF9\xF9\xF9\xF9"
            "Allowed ");
  EXPECT_EQ(window_row(t, 18, 45, 71),
            "16) Key Pressure\xF9\xF9\xF9"
            "Allowed ");
  EXPECT_EQ(window_colour(t, 32, 4), 10);
  EXPECT_EQ(window_colour(t, 32, 16), 14) << "FILTERED in yellow";
  // Screen coordinates, not window ones: this is window column 23, row 4, the first leader after
  // "1) Patch Changes". Bit 0x08 is the bright bit.
  EXPECT_FALSE(t.attribute(24, 5) & 0x08) << "the leader is dim";
  EXPECT_EQ(window_row(t, 22, 7, 44), "Enter Filter Number to Change (1-16): ");
}

TEST(FilterForm, EachNumberTurnsItsCategoryOverAndIsOfferedAgain) {
  struct Case {
    const char* keys;
    std::string expected;
  };
  // \x7f empties the number on offer, both digits at once: after 16, one \x7f and a 2 give 2, not
  // 12. Numbers out of range, such as 17 and 99, act like 0: nothing turns, 1 is offered, and the
  // second Enter turns category 1. The literals are split so that a digit does not join the \x7f
  // escape.
  const Case cases[] = {
      {"\x7f"
       "7\r\x1b",
       "AAAAAAAAAAAAAAAA"},
      {"\x7f"
       "7\r\r\x1b",
       START},  // the 7 offered again turns it back
      {"\x7f"
       "16\r\x7f"
       "2\r\x1b",
       "AFAAAAFAAAAAAAAF"},
      {"\x7f"
       "0\r\r\x1b",
       "FAAAAAFAAAAAAAAA"},  // 0 changes nothing and 1 is offered next
      {"\x7f"
       "17\r\r\x1b",
       "FAAAAAFAAAAAAAAA"},
      {"\x7f"
       "99\r\r\x1b",
       "FAAAAAFAAAAAAAAA"},
      {"\x7f"
       "3\x1b",
       START},  // Esc ends the form without turning anything
  };
  for (const Case& c : cases) {
    TestProgram t;
    open_form(t);
    load_filter_settings(t.p().file.filters, t.p().files);
    t.keys.type(c.keys);
    run_filter_setup(t.p());
    // The + 1 skips the leading \x7f in the failure message.
    EXPECT_EQ(flags(t.p()), c.expected) << c.keys + 1;
    EXPECT_EQ(t.dir.read_file("MidFiltr.CFG"), file_of(c.expected)) << c.keys + 1;
    // The Esc that ended the form must not stay behind as the last key for the caller.
    EXPECT_EQ(t.p().toolkit.last_key, KEY_BLANK);
  }
}

TEST(FilterForm, ShowsTheNewStateInPlace) {
  TestProgram t;
  open_form(t);
  load_filter_settings(t.p().file.filters, t.p().files);
  t.keys.type(
      "\x7f"
      "7\r\x7f"
      "12\r\x1b");
  run_filter_setup(t.p());
  // The trailing blank matters: it overwrites the final D of "FILTERED".
  EXPECT_EQ(window_row(t, 16, 32, 39), "Allowed ");
  EXPECT_EQ(window_colour(t, 32, 16), 10);
  EXPECT_EQ(window_row(t, 10, 64, 71), "FILTERED");
  EXPECT_EQ(window_colour(t, 64, 10), 14);
}

TEST(FilterForm, EscWithoutAChangeStillRewritesTheFile) {
  TestProgram t;
  open_form(t);
  // Lower-case name, LF ends and only two lines: saving must keep the name but write all 16 lines
  // in the standard form.
  t.dir.write_file("midfiltr.cfg", "allow 1\nFILTER 2\n");
  load_filter_settings(t.p().file.filters, t.p().files);
  t.keys.type("\x1b");
  run_filter_setup(t.p());
  EXPECT_EQ(t.dir.names(), (std::vector<std::string>{"midfiltr.cfg"})) << "the file is replaced, not joined";
  EXPECT_EQ(t.dir.read_file("midfiltr.cfg"), file_of("AF" + START.substr(2))) << "as written, with CR LF";
}
