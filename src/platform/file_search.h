// Looking a name up in the current directory.
#pragma once

#include <cerrno>
#include <string_view>

#include "base/io_failure.h"
#include "base/text.h"
#include "platform/file_services.h"

constexpr uint8_t SEARCH_ATTRIBUTES = 7;  // read-only, hidden and system files too

// What a directory search answers when it finds nothing; anything else is a failure.
inline bool nothing_found(int result) { return result == NO_MORE_FILES || result == ENOENT; }

// Whether the directory holds the name; a name with a wildcard never names one file.
inline bool file_exists(FileServices& files, std::string_view name) {
  if (name.find_first_of("?*") != std::string_view::npos) return false;
  DirectorySearch search;
  Text found;
  int result = files.find_first(name, SEARCH_ATTRIBUTES, search, found);
  if (result == 0) return true;
  if (!nothing_found(result)) throw IoFailure{result, "searching the folder"};
  return false;
}
