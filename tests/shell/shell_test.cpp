/*
 * Runs the whole program on a scripted keyboard and a screen held in memory, from the command line
 * and title to the menu, the automatic mode and the ways it can end. A run finishes either as a
 * program end with an exit code or with ScriptExhausted once the keys are used up; the second
 * freezes the screen at the point where the next key was wanted, and the tests then read it. Tests
 * that skip the start-up call init_toolkit and setup_screen themselves, and install the exit
 * screen as end hook where they need it. That hook keeps the earlier one in the shared shell
 * state, so the order of installation decides the order at the end.
 */
#include "shell/shell.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// Runs the program to its end; the script must end it.
int run(TestProgram& t) {
  // Returns the exit code when the program ends by itself; ScriptExhausted passes through to the
  // caller, which has to expect it.
  return run_until_end(t.p(), [&] { run_program(t.p()); });
}

// The items stand three rows apart, from row 5 to row 17, because each has its own box. The side
// edges are compared too, so a message that left part of a box overwritten would be noticed.
bool menu_on_screen(const TestProgram& t) {
  return t.row(5, 26, 55) == "\xB3 F1 = About this Program    \xB3" &&
         t.row(8, 26, 55) == "\xB3 F2 = List Midi Sequences   \xB3" &&
         t.row(11, 26, 55) == "\xB3 F3 = Convert Midi Files    \xB3" &&
         t.row(14, 26, 55) == "\xB3 F4 = Modify Midi Sequences \xB3" &&
         t.row(17, 26, 55) == "\xB3 F5 = Setup Filters & Drums \xB3" && t.row(20, 32, 50) == "Select a Function: ";
}

}  // namespace

TEST(CommandLine, SlashCmInAnyCaseAmongOtherWords) {
  struct Case {
    std::vector<std::string> words;
    bool automatic;
  };
  // The word has to match as a whole: another lead character, a letter more, or the same letters
  // split over two words do not switch the mode on.
  const Case cases[] = {
      {{"/CM"}, true},   {{"/cm"}, true}, {{"x", "/Cm", "y"}, true}, {{"-CM"}, false},
      {{"/CMX"}, false}, {{}, false},     {{"/C", "M"}, false},
  };
  for (const Case& c : cases) {
    TestProgram t(3, c.words);
    parse_command_line(t.p());
    // The case without words has no first element to print, hence the test for empty.
    EXPECT_EQ(t.p().shell.auto_mode, c.automatic) << (c.words.empty() ? "" : c.words[0]);
  }
}

TEST(TitleFrame, BarBordersAndStatusLine) {
  // Mode 3 is the colour text mode and mode 7 the monochrome one; the same places are checked in
  // both.
  for (int mode : {3, 7}) {
    TestProgram t(static_cast<uint16_t>(mode));
    init_toolkit(t.p().screen);
    setup_screen(t.p().screen);
    show_title_frame(t.p());
    bool colour = mode == 3;
    EXPECT_EQ(t.row(1, 1, 34), "  Vantrell Korvane Utility  1.0.1.");
    // The high digit of an attribute is the background and the low one the text: 0x71 is blue on
    // grey, 0x75 magenta on grey, 0x17 grey on blue. Monochrome has just reversed 0x70 and normal
    // 0x07 here.
    EXPECT_EQ(t.attribute(3, 1), colour ? 0x71 : 0x70);
    EXPECT_EQ(t.attribute(30, 1), colour ? 0x75 : 0x70);
    EXPECT_EQ(t.attribute(80, 1), colour ? 0x71 : 0x70) << "the bar is grey across the screen";
    EXPECT_EQ(t.row(2, 1, 1), "\xDD");
    EXPECT_EQ(t.row(24, 80, 80), "\xDE");
    EXPECT_EQ(t.attribute(1, 12), colour ? 0x17 : 0x07);
    EXPECT_EQ(t.attribute(40, 12), colour ? 0x17 : 0x07);
    EXPECT_EQ(t.row(25, 1, 20), " Press ESC to Exit  ");
    EXPECT_EQ(t.attribute(50, 25), 0x70);
    // The window left active lies inside the frame: column 1 is the border and row 25 the status
    // line, so it starts at column 2 and ends at row 24.
    EXPECT_EQ(console_window_bounds(t.p().console).left, 2);
    EXPECT_EQ(console_window_bounds(t.p().console).bottom, 24);
  }
}

TEST(ProgramStart, TitleScreenWaitsAbout5SecondsUnlessAKeyIsPressed) {
  // Without a key the title stays 4900 ms; a key at 50 ms ends the wait at once and is consumed.
  TestProgram idle;
  // The title is gone by the time the run stops, so its cells are copied at 1000 ms, well inside
  // the wait.
  idle.keys.snapshot_at(1000);
  EXPECT_THROW(run(idle), ScriptExhausted);
  const std::vector<uint8_t>& title = idle.keys.snapshot(1000);
  ASSERT_EQ(title.size(), size_t(SCREEN_BYTES));
  auto text_at = [&](int column, int row, size_t length) {
    std::string s;
    for (size_t i = 0; i < length; ++i) s += static_cast<char>(title[cell_offset(column + int(i), row)]);
    return s;
  };
  EXPECT_EQ(text_at(19, 9, 33), "Vantrell Korvane Utility Software");
  EXPECT_EQ(text_at(20, 11, 27), "Korvane.Exe  Version 1.0.1.");
  EXPECT_EQ(text_at(2, 25, 25), "Press any key to Continue");
  EXPECT_EQ(title[attribute_offset(19, 9)], 0x1A);

  TestProgram pressed;
  pressed.keys.type_at(50, "x");
  EXPECT_THROW(run(pressed), ScriptExhausted);
  // After the title both runs take the same path until the script is exhausted, so the difference
  // is the title wait alone: 4900 - 50 = 4850 ms.
  EXPECT_EQ(idle.keys.now_ms() - pressed.keys.now_ms(), 4850u);
  EXPECT_EQ(pressed.keys.keys_left(), 0u);
}

TEST(MainMenu, ShowsFiveItemsAndF4Message) {
  TestProgram t;
  t.keys.type("x");  // information screen
  t.keys.type(function_key(4));
  // With no key left to close it, the message is still on the screen when the run stops; the
  // second program gets one key more and must show the menu again.
  EXPECT_THROW(run(t), ScriptExhausted);
  EXPECT_EQ(t.row(11, 20, 60), "  Function Not Available in this Version ");

  TestProgram menu;
  menu.keys.type("x" + function_key(4) + " ");
  EXPECT_THROW(run(menu), ScriptExhausted);
  EXPECT_TRUE(menu_on_screen(menu)) << menu.screen();
  EXPECT_EQ(menu.row(12, 21, 59).find("Exit"), std::string::npos) << "F4 never asks for the exit";
}

TEST(MainMenu, ExitConfirmation) {
  struct Case {
    std::string answer;
    bool ends;
  };
  // Only a y, small or capital, ends the program. Enter accepts the N that the question offers,
  // and Esc counts as a no as well.
  for (const Case& c : {Case{"y", true}, Case{"Y", true}, Case{"n", false}, Case{"\r", false}, Case{"\x1b", false}}) {
    TestProgram t;
    // The x leaves the information screen and the Esc in the main menu brings up the question.
    t.keys.type("x\x1b" + c.answer);
    if (c.ends) {
      EXPECT_EQ(run(t), 0) << c.answer;
      EXPECT_EQ(t.row(6, 7, 23), "Vantrell Software") << "the exit screen is left on the screen";
      EXPECT_EQ(t.row(5, 5, 5), "\xC9");
      EXPECT_EQ(t.row(10, 30, 30), "\xBC");
      // The box ends on row 10, so a prompt printed from row 13, column 1, does not overwrite it.
      EXPECT_EQ(t.p().console.cursor_row, 13);
      EXPECT_EQ(t.p().console.cursor_column, 1);
    } else {
      EXPECT_THROW(run(t), ScriptExhausted) << c.answer;
      EXPECT_TRUE(menu_on_screen(t)) << c.answer;
    }
  }
}

TEST(MainMenu, OtherKeysDoNothing) {
  TestProgram t;
  // A function key without an item, a digit, a letter and Tab are all consumed without opening a
  // message or leaving the menu.
  t.keys.type("x" + function_key(6) + "9a\t");
  EXPECT_THROW(run(t), ScriptExhausted);
  EXPECT_TRUE(menu_on_screen(t));
  EXPECT_EQ(t.p().toolkit.popup_top, 0);
}

TEST(AutomaticMode, EmptyFolderEndsWithoutConfirmation) {
  TestProgram t(3, {"/CM"});
  // This is the single key of the whole run: with no file to convert, the program ends without
  // going through the menu or its question.
  t.keys.type(" ");  // the information screen still waits for a key
  EXPECT_EQ(run(t), 0);
  EXPECT_EQ(t.keys.keys_left(), 0u);
  EXPECT_EQ(t.row(6, 7, 23), "Vantrell Software");
}

// Esc on the information screen of an automatic run ends the program before any file is converted.
TEST(AutomaticMode, EscOnTheInformationScreenEndsWithoutConverting) {
  TestProgram t(3, {"/CM"});
  t.dir.write_file("SONG.MID", SmfBuilder(0, 96).track().note_on(0, 0, 60, 64).end_of_track().bytes());
  t.keys.type("\x1b");
  EXPECT_EQ(run(t), 0);
  // A conversion would have added a second file, so the source standing alone shows that none took
  // place.
  EXPECT_EQ(t.dir.names(), std::vector<std::string>{"SONG.MID"});
  EXPECT_TRUE(t.p().selection.selected_name.empty()) << "the file selection never ran";
  EXPECT_EQ(t.row(6, 7, 23), "Vantrell Software");
}

// A hook installed before the exit screen's runs after it: its mark survives the cleared screen.
TEST(EndHook, TheEarlierHookRunsAfterTheExitScreen) {
  TestProgram t;
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  install_end_hook(t.p(), [](Program& p) {
    // The hook sets the full screen as its window instead of relying on the one the exit screen
    // left.
    console_window(p.console, 1, 1, 80, 25);
    go_to(p.screen, 1, 20);
    write(p.screen, "earlier hook");
  });
  // install_end_hook hands back the hook it replaces. It has to be stored here, since the exit
  // screen hook puts it back when it runs; without this the earlier hook would be lost.
  t.p().shell.previous_end_hook = install_end_hook(t.p(), show_exit_screen);
  EXPECT_EQ(run_until_end(t.p(), [&] { end_program(t.p()); }), 0);
  EXPECT_EQ(t.row(20, 1, 12), "earlier hook");
  EXPECT_EQ(t.row(6, 7, 23), "Vantrell Software");
}

// A failure or the end of the keys thrown from below ends the program where it runs, as a direct end would.
TEST(FatalError, WhatEscapesTheRunEndsThroughTheExitScreen) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing.
    void (*escape)();
    int exit_code;
    const char* report;
  };
  const Case cases[] = {
      {"a failure",
       [] {
         throw IoFailure{ENOSPC, "writing SONG1.MID"};
       },
       ENOSPC, "Error 28: No space left on device (writing SONG1.MID)"},
      {"the end of the keys", [] { throw KeyboardInputEnded{}; }, KEYBOARD_ENDED_EXIT_CODE, KEYBOARD_ENDED_REPORT},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    init_toolkit(t.p().screen);
    setup_screen(t.p().screen);
    t.p().shell.previous_end_hook = install_end_hook(t.p(), show_exit_screen);
    // OLD.MID stands for a finished file and NEW.MID, created through the program's own file
    // services, for one still being written. A failure must drop the second and leave the first.
    t.dir.write_file("OLD.MID", std::string("old"));
    FileHandle created = NO_FILE;
    ASSERT_EQ(t.p().files.create("NEW.MID", created), 0);
    try {
      // Whatever the function throws has to come out as a ProgramEnd that carries the exit code
      // and the report.
      run_as_program(t.p(), c.escape);
      FAIL() << "the run returned";
    } catch (const ProgramEnd& end) {
      EXPECT_EQ(end.exit_code, c.exit_code);
      EXPECT_EQ(end.report, c.report);
    }
    // Columns 7 to 28 are the inside of the exit box, 22 wide: 15 characters of text and 7 blanks.
    EXPECT_EQ(t.row(7, 7, 28), "14 Harbour Lane       ");
    // What becomes of NEW.MID is checked for the failure alone; the end of the keys is left open
    // here.
    if (c.exit_code == ENOSPC) {
      EXPECT_EQ(t.dir.names(), std::vector<std::string>{"OLD.MID"}) << "the new file was dropped";
    }
  }
}

TEST(FatalError, EndsThroughTheExitScreenWithTheErrorNumber) {
  TestProgram t;
  init_toolkit(t.p().screen);
  setup_screen(t.p().screen);
  t.p().shell.previous_end_hook = install_end_hook(t.p(), show_exit_screen);
  try {
    // Called directly, without run_as_program around it, fatal_error must itself run the end hook
    // and throw ProgramEnd.
    fatal_error(t.p(), ENOSPC, "writing SONG1.MID");
    FAIL() << "fatal_error returned";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exit_code, ENOSPC);
    // The number and the file name are looked for separately, so the wording around them may
    // change without breaking this test.
    EXPECT_NE(end.report.find("28"), std::string::npos);
    EXPECT_NE(end.report.find("SONG1.MID"), std::string::npos);
  }
  EXPECT_EQ(t.row(7, 7, 28), "14 Harbour Lane       ");
  // No hook was installed before the exit screen's, so the earlier one put back is null.
  EXPECT_EQ(t.p().shell.end_hook, nullptr) << "the hook put the earlier one back";
}
