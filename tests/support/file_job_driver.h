// Drives the whole program over one file of arbitrary bytes, as a user would:
// listed to the screen, listed to the printer, and converted in automatic
// mode, through the scripted console in a folder of its own. Shared by the
// fuzz target and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct FileJobRun {
  int exits = 0;                     // runs that ended through the program's own end
  int scripts_ended = 0;             // runs that waited for more keys than the script had
  size_t printed = 0;                // bytes the printed listing produced
  size_t written = 0;                // bytes of the files the conversion wrote
  std::vector<std::string> outputs;  // those files, when asked for
};

FileJobRun drive_file_job(const uint8_t* data, size_t size, bool keep_outputs = false);
