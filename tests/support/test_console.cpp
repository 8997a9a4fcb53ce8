/*
 * Attaches the text screen to its scripted keys at construction, then reads rows and attributes
 * back from that screen.
 */
#include "support/test_console.h"

TestConsole::TestConsole(uint16_t video_mode) : keys(video_mode) { console_attach(text, keys); }

std::string TestConsole::row(int r, int first, int last) const { return screen_row_text(text, r, first, last).str(); }

uint8_t TestConsole::attribute(int column, int r) const { return screen_attribute_at(text, column, r); }
