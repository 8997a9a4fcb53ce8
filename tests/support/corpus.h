// Where the tests of the shared corpus (real and malformed MIDI files, only
// ever read) find it: the folder KORVANE_CORPUS names, else ../shared/corpus;
// a relative name is taken from the source folder. Built into the test
// program, which knows its source folder.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

inline std::filesystem::path corpus_folder() {
  const char* named = std::getenv("KORVANE_CORPUS");
  std::filesystem::path folder = named != nullptr && *named != '\0' ? named : "../shared/corpus";
  if (folder.is_relative()) folder = std::filesystem::path(KORVANE_SOURCE_DIR) / folder;
  return folder.lexically_normal();
}

// Why a test of the corpus cannot run, as GTEST_SKIP() says it; empty when the
// corpus is there (its MANIFEST.tsv lists its files).
inline std::string corpus_missing() {
  const std::filesystem::path folder = corpus_folder();
  std::error_code error;
  if (std::filesystem::is_regular_file(folder / "MANIFEST.tsv", error)) return "";
  return "needs the corpus at " + folder.string() + " (set KORVANE_CORPUS)";
}
