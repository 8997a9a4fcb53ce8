/*
 * Checks pop-up windows, framed labels and modal messages on a simulated text screen, comparing
 * raw cells as well as shown text. The tests call start before they draw; several then snapshot
 * the cells, open and close a window and compare. Keys come from a script, and one that runs dry
 * throws, which leaves a dialog open so that its picture can be read.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/test_console.h"

namespace {

void fill_screen(TestConsole& t) {
  // The byte values repeat only after 256 bytes, while a row takes 160, so cells put back one row
  // or column off would differ from the snapshot.
  for (int i = 0; i < SCREEN_BYTES; ++i) t.text.screen_cells[i] = static_cast<uint8_t>(i * 7 + 3);
}

std::vector<uint8_t> cells(TestConsole& t) {
  return std::vector<uint8_t>(t.text.screen_cells, t.text.screen_cells + SCREEN_BYTES);
}

void start(TestConsole& t) {
  init_toolkit(t.screen);
  setup_screen(t.screen);
}

}  // namespace

TEST(Popup, SavesAndRestoresTheScreenByteForByte) {
  TestConsole t;
  start(t);
  fill_screen(t);
  std::vector<uint8_t> before = cells(t);
  open_popup(t.screen, 20, 10, 60, 14);
  // Columns 20 to 60 and rows 10 to 14 are 41 by 5 cells of 2 bytes, which makes 410, and 6 more
  // bytes go on the stack with them. The top two hold 415, high byte first: 256 + 159.
  EXPECT_EQ(t.toolkit.popup_top, 410 + 6);
  EXPECT_EQ(256 * t.toolkit.popup_stack[415] + t.toolkit.popup_stack[416], 415);
  EXPECT_EQ(t.text.screen_cells[cell_offset(20, 10)], 201);
  EXPECT_EQ(console_window_bounds(t.text).left, 21);
  write(t.screen, "inside");
  close_popup(t.screen);
  EXPECT_EQ(t.toolkit.popup_top, 0);
  EXPECT_EQ(cells(t), before);
  EXPECT_EQ(console_window_bounds(t.text).right, 80);
}

TEST(Popup, NestedPopupsReopenTheOuterWindow) {
  TestConsole t;
  start(t);
  fill_screen(t);
  std::vector<uint8_t> before = cells(t);
  open_popup(t.screen, 10, 5, 50, 15);
  std::vector<uint8_t> with_outer = cells(t);
  // The inner pop-up covers the outer one's lower right corner and reaches past it, so closing it
  // must bring back both frame and background.
  open_popup(t.screen, 30, 8, 70, 20);
  close_popup(t.screen);
  WindowBounds w = console_window_bounds(t.text);
  EXPECT_EQ(w.left, 11);
  EXPECT_EQ(w.top, 6);
  EXPECT_EQ(w.right, 49);
  EXPECT_EQ(w.bottom, 14);
  EXPECT_EQ(cells(t), with_outer);
  close_popup(t.screen);
  EXPECT_EQ(cells(t), before);
  EXPECT_EQ(console_window_bounds(t.text).left, 1);
  close_popup(t.screen);
  EXPECT_EQ(console_window_bounds(t.text).bottom, 25) << "nothing open: only the full screen";
}

TEST(MenuItem, DrawsAFramedLabel) {
  TestConsole t;
  start(t);
  open_work_window(t.screen);
  go_to(t.screen, 25, 3);
  // The work window begins at column 2, row 2, so its position 25,3 is screen column 26, row 4.
  // The 28 characters and two sides fill columns 26 to 55.
  draw_menu_item(t.screen, 10, " F1 = About this Program    ");
  EXPECT_EQ(t.row(4, 26, 55), "\xDA" + std::string(28, '\xC4') + "\xBF");
  EXPECT_EQ(t.row(5, 26, 55), "\xB3 F1 = About this Program    \xB3");
  EXPECT_EQ(t.row(6, 26, 26), "\xC0");
  EXPECT_EQ(t.row(6, 55, 55), "\xD9");
  EXPECT_EQ(t.attribute(27, 5) & 0x0F, 10);
  EXPECT_EQ(console_column(t.text), 25);
  EXPECT_EQ(console_row(t.text), 3);
}

TEST(ConfirmExit, OnlyYMeansYes) {
  struct Case {
    std::string keys;
    bool yes;
  };
  const Case cases[] = {
      {"y", true}, {"Y", true}, {"n", false}, {"\r", false}, {"\x1b", false}, {"q", false}, {scan_key(SCAN_UP), false}};
  for (const Case& c : cases) {
    TestConsole t;
    start(t);
    fill_screen(t);
    std::vector<uint8_t> before = cells(t);
    t.keys.type(c.keys);
    EXPECT_EQ(confirm_exit(t.screen, "Program"), c.yes) << c.keys;
    EXPECT_EQ(cells(t), before) << "the pop-up gives the screen back";
    EXPECT_EQ(t.keys.bells(), 1);
  }
}

TEST(ConfirmExit, ShowsTheQuestionInRedOnGrey) {
  TestConsole t;
  start(t);
  t.keys.type("");
  EXPECT_THROW(confirm_exit(t.screen, "Program"), ScriptExhausted);
  EXPECT_EQ(t.row(12, 21, 59), "  Do you want to Exit this Program? N  ");
  EXPECT_EQ(t.attribute(23, 12), 0x74);
  EXPECT_EQ(t.attribute(20, 10), 0x70) << "the frame is black while the pop-up is open";
}

TEST(ShowMessage, TextPromptAndMonochrome) {
  TestConsole t(7);
  start(t);
  t.keys.type("");
  EXPECT_THROW(show_message(t.screen, " Function Not Available in this Version"), ScriptExhausted);
  EXPECT_EQ(t.row(11, 20, 60), "  Function Not Available in this Version ");
  EXPECT_EQ(t.row(12, 20, 60), std::string(41, ' '));
  EXPECT_EQ(t.row(13, 20, 60), "       Press any key to Continue         ");
  EXPECT_EQ(t.attribute(21, 11), 0x0F) << "white on black on a monochrome screen";
  EXPECT_EQ(t.attribute(19, 10), 0x0F);
}

TEST(ShowMessage, EscDoesNotReachTheScreenBeneath) {
  TestConsole t;
  start(t);
  t.keys.type("\x1b");
  show_message(t.screen, "Hello");
  EXPECT_EQ(t.toolkit.last_key, KEY_BLANK);
  EXPECT_EQ(t.toolkit.popup_top, 0);
  EXPECT_EQ(console_window_bounds(t.text).left, 2) << "the work window is open again";
  // The script has no key left, so a message that waited here would throw.
  show_message(t.screen, "");
  EXPECT_EQ(t.keys.bells(), 1) << "an empty text shows nothing";
}
