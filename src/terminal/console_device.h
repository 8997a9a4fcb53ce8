// The keyboard, clock, tone and display of a PC text console, as the program
// sees them. Three devices implement it: the terminal, a pipe (keys from
// standard input, nothing drawn) and a script for the tests.
#pragma once

#include <cstdint>

struct TextConsole;

// Thrown by a device when no key will come while the program waits for one;
// the program then ends with this exit code and report.
struct KeyboardInputEnded {};
constexpr int KEYBOARD_ENDED_EXIT_CODE = 3;
constexpr const char* KEYBOARD_ENDED_REPORT = "korvane: the keyboard input ended";

class ConsoleDevice {
 public:
  virtual ~ConsoleDevice() = default;

  // The cell model this device shows; set once by the program.
  virtual void attach(const TextConsole& screen) = 0;

  // Keyboard: read_key waits and returns the key's character, or 0 followed on
  // the next call by its PC scan code. Both draw the screen first. key_waiting
  // is asked once an event and may answer from what the device saw at its last
  // look at the keyboard, a few milliseconds ago; key_waiting_now looks first,
  // for the loops that drain every key typed ahead.
  virtual bool key_waiting() = 0;
  virtual bool key_waiting_now() { return key_waiting(); }
  virtual uint8_t read_key() = 0;

  // Clock and sound.
  virtual void pause_ms(uint32_t ms) = 0;
  virtual void tone_on(uint32_t hz) = 0;
  virtual void tone_off() = 0;
  virtual void bell() = 0;

  // Video state found at start: 3 colour, 7 monochrome (plus 256 for a tall font).
  virtual uint16_t query_video_mode() = 0;
  virtual uint16_t start_mode() = 0;
  virtual uint8_t start_attribute() = 0;

  // The screen model changed; a device may draw now or later.
  virtual void screen_changed() = 0;
  // Draw everything now (the end of the program, a fatal error).
  virtual void flush_screen() = 0;
};
