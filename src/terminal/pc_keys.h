// The PC key codes the program reads: the character of a key that has one,
// and the scan code that follows a 0 for a key that has none.
#pragma once

#include <cstdint>

constexpr uint8_t KEY_EXTENDED = 0;  // a scan code follows

constexpr uint8_t KEY_BACKSPACE = 8;
constexpr uint8_t KEY_TAB = 9;
constexpr uint8_t KEY_ENTER = 13;
constexpr uint8_t KEY_ESC = 27;
constexpr uint8_t KEY_BLANK = 32;
constexpr uint8_t KEY_CTRL_BACKSPACE = 127;

constexpr uint8_t SCAN_SHIFT_TAB = 15;
constexpr uint8_t SCAN_F1 = 59, SCAN_F2 = 60, SCAN_F3 = 61, SCAN_F4 = 62, SCAN_F5 = 63, SCAN_F6 = 64, SCAN_F7 = 65,
                  SCAN_F8 = 66, SCAN_F9 = 67, SCAN_F10 = 68;
constexpr uint8_t SCAN_HOME = 71, SCAN_UP = 72, SCAN_PGUP = 73, SCAN_LEFT = 75, SCAN_RIGHT = 77, SCAN_END = 79,
                  SCAN_DOWN = 80, SCAN_PGDN = 81, SCAN_INS = 82, SCAN_DEL = 83;

// A folded read moves the scan codes below it up by this much, clear of the characters.
constexpr uint8_t FOLD_OFFSET = 112;
constexpr uint8_t FOLDED_F1 = SCAN_F1 + FOLD_OFFSET, FOLDED_F2 = SCAN_F2 + FOLD_OFFSET,
                  FOLDED_F5 = SCAN_F5 + FOLD_OFFSET;
