/*
 * Works in two steps: measure_map turns a song into levels, and measure_map_text turns those into
 * lines of text. The first groups the measures into columns, gathers each row's notes as spans of
 * ticks and has row_levels spread them over the column bounds. The second reads only the finished
 * map, so the width is settled in the first step and the character set in the second. All rows
 * share one set of bounds and so have equally many levels.
 */
#include "pictures/measure_map.h"

#include <algorithm>

#include "base/utf8.h"

namespace {

constexpr int NARROWEST = MAP_LABEL_WIDTH + 4;  // the label, its bars and two cells
constexpr int NUMBER_STEP = 8;                  // cells from one measure number to the next, at the least
constexpr const char* BLOCKS[MAP_LEVELS] = {" ", "\xE2\x96\x91", "\xE2\x96\x92", "\xE2\x96\x93", "\xE2\x96\x88"};
constexpr char ASCII_LEVELS[MAP_LEVELS + 1] = " .:+#";

// The first characters of a UTF-8 text, at most count of them.
std::string first_characters(const std::string& text, size_t count) {
  size_t i = 0;
  for (size_t n = 0; n < count && i < text.size(); ++n) {
    const size_t length = utf8_sequence_length(std::string_view(text).substr(i));
    i += length == 0 ? 1 : length;
  }
  return text.substr(0, i);
}

// Steps through the text as first_characters does, so a label cut to 15 characters also counts at
// most 15 here and its padding cannot go below 0. A sequence length of 0 moves on by one byte,
// which keeps both loops going.
size_t character_count(const std::string& text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size(); ++n) {
    const size_t length = utf8_sequence_length(std::string_view(text).substr(i));
    i += length == 0 ? 1 : length;
  }
  return n;
}

// Any sounding time gives at least level 1, so a short note still shows. Of 1920 ticks, 480 give
// level 1 and 481 give level 2. The length is raised to at least 1 against a division by zero.
uint8_t level_of(int64_t sounding, int64_t length) {
  if (sounding <= 0) return 0;
  const double share = static_cast<double>(sounding) / static_cast<double>(std::max<int64_t>(length, 1));
  return share <= 0.25 ? 1 : share <= 0.5 ? 2 : share <= 0.75 ? 3 : 4;
}

// The cells of one row from the ticks in which its notes sound: their union, spread over the columns.
std::vector<uint8_t> row_levels(const std::vector<std::pair<int64_t, int64_t>>& spans,
                                const std::vector<int64_t>& bounds) {
  const size_t columns = bounds.size() - 1;
  std::vector<int64_t> sounding(columns, 0);
  auto spread = [&](int64_t start, int64_t end) {
    // Finds the column that holds start. A start at or past the last bound gives c == columns, and
    // nothing is added.
    size_t c = static_cast<size_t>(std::upper_bound(bounds.begin(), bounds.end(), start) - bounds.begin());
    c = c == 0 ? 0 : c - 1;
    for (; c < columns && bounds[c] < end; ++c)
      sounding[c] += std::min(end, bounds[c + 1]) - std::max(start, bounds[c]);
  };
  // Spans that overlap or touch become one before they are spread, so a chord counts once: 0-480
  // and 240-720 give 720 ticks, not 960. This needs the spans in order of their starts; -1 means
  // that none is open yet.
  int64_t start = -1;
  int64_t end = -1;
  for (const auto& span : spans) {
    if (span.first > end) {
      if (start >= 0) spread(start, end);
      start = span.first;
      end = span.second;
    } else {
      end = std::max(end, span.second);
    }
  }
  if (start >= 0) spread(start, end);
  std::vector<uint8_t> levels(columns);
  for (size_t c = 0; c < columns; ++c) levels[c] = level_of(sounding[c], bounds[c + 1] - bounds[c]);
  return levels;
}

}  // namespace

MeasureMap measure_map(const Song& song, int width, const TextDecoder& decode) {
  MeasureMap map;
  map.by_channel = song.format == 0;
  map.measures = song_measures(song);
  // A width of 80 leaves 62 cells; rounding up then puts 100 measures at 2 a column, in 50
  // columns.
  const int64_t cells = std::max(width, NARROWEST) - MAP_LABEL_WIDTH - 2;
  map.measures_per_column = (map.measures + cells - 1) / cells;
  // Each bound opens a column and the last one closes the map: 10 measures at 4 a column give the
  // starts of measures 1, 5, 9 and 11. The loop reaches the closing bound itself only when the
  // measures divide evenly.
  std::vector<int64_t> bounds;
  for (int64_t m = 1; m <= map.measures + 1; m += map.measures_per_column) bounds.push_back(measure_start(song, m));
  if ((map.measures % map.measures_per_column) != 0) bounds.push_back(measure_start(song, map.measures + 1));

  const size_t row_count = map.by_channel ? CHANNELS : song.tracks.size();
  std::vector<std::vector<std::pair<int64_t, int64_t>>> spans(row_count);
  for (const SongNote& note : song.notes) {
    const size_t row = map.by_channel ? note.channel : static_cast<size_t>(note.track - 1);
    // A note of no length still sounds for a moment.
    if (row < row_count) spans[row].emplace_back(note.start, std::max(note.end, note.start + 1));
  }
  for (size_t row = 0; row < row_count; ++row) {
    if (spans[row].empty()) continue;
    MapRow r;
    r.number = static_cast<int>(row) + 1;
    if (!map.by_channel) {
      r.label = decode(song.tracks[row].name);
    } else if (row == DRUM_CHANNEL) {
      r.label = "Drums";
    } else if (song.programs[row] >= 0) {
      r.label = general_midi_program(song.programs[row]);
    }
    r.levels = row_levels(spans[row], bounds);
    map.rows.push_back(std::move(r));
  }
  return map;
}

std::string measure_map_text(const MeasureMap& map, bool utf8) {
  const size_t columns = map.rows.empty() ? 0 : map.rows.front().levels.size();
  std::string text = map.by_channel ? "Channels by measure" : "Tracks by measure";
  if (map.measures_per_column > 1) text += " (" + std::to_string(map.measures_per_column) + " measures a column)";
  text += ":\n";
  if (map.rows.empty()) return text + "  no notes\n";
  // The number of a column's first measure above it, where it has room.
  std::string numbers(MAP_LABEL_WIDTH, ' ');
  for (size_t c = 0; c < columns; c += NUMBER_STEP) {
    const std::string number = std::to_string(1 + static_cast<int64_t>(c) * map.measures_per_column);
    // A number may cover the closing bar's column but go no further.
    if (c + number.size() > columns + 1) break;
    numbers.resize(MAP_LABEL_WIDTH + c, ' ');
    numbers += number;
  }
  text += numbers + "\n";
  for (const MapRow& row : map.rows) {
    std::string label = std::to_string(row.number);
    label.insert(0, label.size() < 2 ? 2 - label.size() : 0, ' ');
    if (!row.label.empty()) label += " " + row.label;
    label = first_characters(label, MAP_LABEL_WIDTH - 1);
    label.append(MAP_LABEL_WIDTH - 1 - character_count(label), ' ');
    text += label + "|";
    for (uint8_t level : row.levels) {
      if (utf8) {
        text += BLOCKS[level];
      } else {
        text += ASCII_LEVELS[level];
      }
    }
    text += "|\n";
  }
  return text;
}
