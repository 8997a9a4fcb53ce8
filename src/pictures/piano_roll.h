// A song drawn as a piano roll in SVG: time from left to right with the
// measures marked and numbered, pitch from bottom to top with each C named,
// each note a rect of class "note" coloured by its channel, the drum
// channel's hits in a lane of their own below, tempo and meter changes marked
// above, and a legend of the channels with their tracks and programs.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "song/song.h"

// Texts of the file (track names) as UTF-8.
using TextDecoder = std::function<std::string(std::string_view)>;

struct PianoRoll {
  std::string svg;
  size_t notes_drawn = 0;  // fewer than the song's notes only where narrow notes were merged to fit the size
};

// The picture in at most size_limit bytes where merging the notes narrower
// than a pixel can bring it there: only then are notes merged, and the time
// scale shrinks until they fit.
PianoRoll draw_piano_roll(const Song& song, std::string_view title, size_t size_limit, const TextDecoder& decode);
// Text as the body of an XML element or attribute.
void append_xml_escaped(std::string_view text, std::string& out);
