// `korvane lyrics` and `korvane roll`, and the map `korvane info --map` adds:
// the words of each file with their times, and pictures of where it plays.
#pragma once

#include <string>

#include "cli/commands.h"
#include "cli/options.h"
#include "words/lyrics.h"

int run_lyrics(const CliOptions& o, CliStreams& streams);
int run_roll(const CliOptions& o, CliStreams& streams);

// One file's words as each form writes them; charset names what they were decoded from.
class CharsetDecoder;
std::string lyrics_text(const SongWords& words, CharsetDecoder& decoder);
std::string lyrics_lrc(const SongWords& words, CharsetDecoder& decoder);
std::string lyrics_json(const std::string& path, const std::string& charset, const SongWords& words,
                        CharsetDecoder& decoder);

// How the map is drawn: its width in columns and whether in blocks or ASCII.
struct MapStyle {
  int width = 80;
  bool utf8 = true;
};
// The terminal's width when standard output is one, else 80; blocks where the locale is UTF-8.
MapStyle map_style_of_environment();
// The map of a file as info adds it, after a blank line; empty when it cannot
// be read, and a note for standard input, which the summary has read.
std::string info_map_text(const std::string& path, const MapStyle& style, const std::string& charset);
