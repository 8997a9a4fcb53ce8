// Brings a terminal's screen in line with the cell model: it keeps the cells
// last sent and sends only those that changed, moving the cursor only where the
// next changed cell is not the next one along and changing colours only when
// they change. Its bytes go to a string, the sink a terminal device writes out
// and a test reads.
#pragma once

#include <cstdint>
#include <string>

#include "terminal/text_console.h"

// The attribute that shows in the terminal's own colours: the one found at
// start (light grey on black on a PC), so that the exit screen matches the shell.
constexpr uint8_t DEFAULT_ATTRIBUTE = 0x07;

struct PresenterStyle {
  bool utf8 = true;         // else ASCII look-alikes and the DEC line-drawing set
  bool monochrome = false;  // attributes as the PC's monochrome adapter shows them
};

class Presenter {
 public:
  explicit Presenter(PresenterStyle style = {}) : style_(style) {}

  // Appends the bytes that bring the terminal from what was last sent to this screen.
  void present(const TextConsole& screen, std::string& out);
  // The terminal's screen is unknown (start, resize, resume): the next present clears it and sends every cell.
  void invalidate();
  // Shown in place of the screen while the terminal is smaller than 80 x 24.
  void present_too_small(int columns, int rows, std::string& out);
  // The terminal's height. On exactly 24 rows the title bar, row 1, is left
  // out and rows 2 to 25 go on the terminal's rows 1 to 24, the cursor too.
  void fit_rows(int terminal_rows);
  int terminal_row(int screen_row) const { return screen_row - rows_left_out_; }

  // One row as a line of text for the normal screen: trailing blanks dropped,
  // colours back to the terminal's own at its end, no cursor moves.
  void render_row(const TextConsole& screen, int row, std::string& out);

 private:
  void put_attribute(uint8_t attribute, std::string& out);
  void put_glyph(uint8_t code, uint8_t attribute, std::string& out);
  void move_to(int column, int row, std::string& out);
  void set_line_drawing(bool on, std::string& out);

  PresenterStyle style_;
  int rows_left_out_ = 0;
  uint8_t sent_[SCREEN_BYTES] = {};
  bool screen_known_ = false;
  // The terminal's state as our bytes left it; 0 or -1 when unknown.
  int cursor_column_ = 0, cursor_row_ = 0;
  int attribute_ = -1;
  int cursor_visible_ = -1;
  bool line_drawing_ = false;
};
