/*
 * Ties the console to its device, shows event effects on the screen and steps the random numbers.
 */
#include "program/program.h"

#include <utility>

Program::Program(ConsoleDevice& console_device, FileServices& file_services, PrinterDevice& printer_device,
                 std::vector<std::string> words)
    : device(console_device), files(file_services), printer(printer_device), command_words(std::move(words)) {
  console_attach(console, device);
}

void ScreenEventEffects::beep() { ::beep(screen_); }

void ScreenEventEffects::echo_scanned_meta_line(const Text& description) {
  write(screen_, " ");
  console_write_glyphs(screen_.text, description.view());
  write_line(screen_);
}

void ScreenEventEffects::echo_copied_meta_line(const Text& description) {
  set_colour(screen_, 10);
  Text line(" ");
  line.add(description);
  write_line(screen_, line);
}

double next_random(Program& p) {
  // A 32-bit linear congruential generator; only the file list's pivot uses it.
  p.random_state = p.random_state * 1664525u + 1013904223u;
  // The upper 24 bits over 2^24 stay below 1: the first call from 12345 gives state 87628868, then
  // 342300 / 16777216, about 0.02.
  return static_cast<double>(p.random_state >> 8) / 16777216.0;
}
