// The program: one instance of every record, owned in one place, the open
// file's in its engine object. Every screen is a plain function over it;
// tests build a fresh one each.
#pragma once

#include <string>
#include <vector>

#include "base/version.h"
#include "console/toolkit.h"
#include "convert/event_writer.h"
#include "engine/open_file.h"
#include "platform/file_services.h"
#include "platform/printer.h"
#include "program/fatal.h"
#include "program/file_records.h"
#include "program/run_report.h"
#include "setup/drum_map.h"
#include "terminal/console_device.h"
#include "terminal/text_console.h"

struct ShellState {
  bool auto_mode = false;
  uint8_t menu_state = 1;
  EndHook end_hook = nullptr;
  EndHook previous_end_hook = nullptr;
  bool ending = false;  // the end hook chain is running
  Text status_note;     // what the first main menu says on its status line, once
};

// The screen's side of the event effects: the note beep and the echoed meta lines.
class ScreenEventEffects final : public EventEffects {
 public:
  explicit ScreenEventEffects(Console& screen) : screen_(screen) {}
  void beep() override;
  void echo_scanned_meta_line(const Text& description) override;
  void echo_copied_meta_line(const Text& description) override;

 private:
  Console& screen_;
};

struct Program {
  Program(ConsoleDevice& console_device, FileServices& file_services, PrinterDevice& printer_device,
          std::vector<std::string> command_words = {});
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  ConsoleDevice& device;
  FileServices& files;
  PrinterDevice& printer;
  std::vector<std::string> command_words;
  uint32_t random_state = 12345;

  TextConsole console;
  ToolkitState toolkit;
  Console screen{console, toolkit, device};
  ScreenEventEffects effects{screen};
  ShellState shell;

  FileList file_list;
  SelectionState selection;
  ListingState listing;
  RunReport run_report;

  // The open file, with the filters of the run; the screen shows what its events ask for.
  OpenFile file{effects};
  ConversionSettings conversion;
  DrumMap drum_map;
};

// A pseudo-random number in [0, 1).
double next_random(Program& p);
