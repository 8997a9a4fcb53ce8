// Folders by path, for the command line.
#pragma once

#include <string>

// Makes the folder path and every missing folder above it, as `mkdir -p`
// does; 0 when the folder is there, else the error number (ENOTDIR when a
// part of the path is no folder).
int make_folders(const std::string& path);
// Whether path names a folder, following links.
bool is_folder(const std::string& path);
