// The console toolkit alone, for its own tests: a scripted console, the
// screen model and the toolkit state, with no program around them.
#pragma once

#include <cstdint>
#include <string>

#include "console/toolkit.h"
#include "terminal/scripted_console.h"

struct TestConsole {
  explicit TestConsole(uint16_t video_mode = 3);
  TestConsole(const TestConsole&) = delete;
  TestConsole& operator=(const TestConsole&) = delete;

  ScriptedConsole keys;
  TextConsole text;
  ToolkitState toolkit;
  Console screen{text, toolkit, keys};

  // Screen rows as text: absolute row, columns first..last.
  std::string row(int row, int first = 1, int last = SCREEN_COLUMNS) const;
  uint8_t attribute(int column, int row) const;
};
