// A temporary folder holding one generated BIG.MID, for the benchmarks.
#pragma once

#include <string>

#include "smf/smf_builder.h"
#include "support/test_program.h"

struct BenchFolder {
  explicit BenchFolder(const Bytes& bytes) : path(dir.path()), file_bytes(bytes.size()) {
    dir.write_file("BIG.MID", bytes);
  }
  TempDirectory dir;
  std::string path;
  size_t file_bytes;
};
