// The maker's contact block reads the same on the title, information and exit
// screens.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/information.h"
#include "shell/shell.h"
#include "support/test_program.h"

namespace {

const std::vector<std::string> CONTACT = {"Vantrell Software", "14 Harbour Lane", "Vantrell", "help@vantrell.example"};

// The screen rows from a copy of the cells, trailing blanks cut.
std::vector<std::string> rows_of(const uint8_t* cells) {
  std::vector<std::string> rows;
  for (int row = 1; row <= SCREEN_ROWS; ++row) {
    std::string text;
    for (int column = 1; column <= SCREEN_COLUMNS; ++column) text += static_cast<char>(cells[cell_offset(column, row)]);
    rows.push_back(text.substr(0, text.find_last_not_of(' ') + 1));
  }
  return rows;
}

std::string trimmed(const std::string& row) {
  size_t first = row.find_first_not_of(" \xDD");
  return first == std::string::npos ? "" : row.substr(first, row.find_last_not_of(" \xDE") + 1 - first);
}

}  // namespace

TEST(ContactBlock, TheSameTextOnTheTitleInformationAndExitScreens) {
  TestProgram title;
  title.keys.snapshot_at(1000);
  EXPECT_THROW(run_until_end(title.p(), [&] { run_program(title.p()); }), ScriptExhausted);
  std::vector<std::string> title_rows = rows_of(title.keys.snapshot(1000).data());

  TestProgram information;
  init_toolkit(information.p().screen);
  setup_screen(information.p().screen);
  open_work_window(information.p().screen);
  information.keys.type("x");
  show_information(information.p(), false);
  std::vector<std::string> information_rows = rows_of(information.p().console.screen_cells);

  TestProgram exit;
  init_toolkit(exit.p().screen);
  setup_screen(exit.p().screen);
  show_exit_screen(exit.p());

  // The exit box holds the four lines; the other two screens hold them in two.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(exit.row(6 + i, 7, 6 + static_cast<int>(CONTACT[i].size())), CONTACT[i]);
  const std::string two_lines[2] = {CONTACT[0] + ", " + CONTACT[1] + ", " + CONTACT[2], CONTACT[3]};
  EXPECT_EQ(trimmed(title_rows[12]), two_lines[0]) << "title row 12";
  EXPECT_EQ(trimmed(title_rows[14]), two_lines[1]) << "title row 14";
  EXPECT_EQ(trimmed(information_rows[10]), two_lines[0]) << "information row 10";
  EXPECT_EQ(trimmed(information_rows[11]), two_lines[1]) << "information row 11";
}
