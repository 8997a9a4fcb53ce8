/*
 * Builds the picture as one string, again and again until it fits the size limit. Each attempt of
 * draw_piano_roll fixes a time scale, from which layout_for derives every position; add_frame then
 * writes the grid, marks and legend, and note_rects with add_rect the notes. The Layout must come
 * from the same song as the notes placed with it, since its key range and drum rows hold only what
 * that song plays. Keys below 128 and channels below 16 are taken for granted, as both index
 * tables directly.
 */
#include "pictures/piano_roll.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "smf/timing.h"

namespace {

constexpr double QUARTER_WIDTH = 16;  // pixels of a quarter note at the full scale
constexpr int KEY_HEIGHT = 5;
constexpr int LEFT = 40;  // the octave names
constexpr int RIGHT = 20;
constexpr int MARKS_TOP = 4;     // the tempo and meter marks
constexpr int NUMBERS_TOP = 30;  // the measure numbers
constexpr int ROLL_TOP = 36;
constexpr int DRUM_GAP = 18;
constexpr int DRUM_ROW = 4;
constexpr double DRUM_HIT_WIDTH = 3;
constexpr int LEGEND_GAP = 24;
constexpr int LEGEND_LINE = 16;
constexpr int MIN_NUMBER_SPACING = 24;  // pixels between measure numbers
constexpr int MIN_LINE_SPACING = 4;     // pixels between measure lines
constexpr double WIDEST = 200000;       // pixels: a long file is drawn to a smaller scale
// The number of the last attempt, counted from 0. Halving starts at attempt 2, so the scale is
// halved 39 times at most.
constexpr int SCALE_HALVINGS = 40;
constexpr int KEYS = 128;

constexpr const char* CHANNEL_COLOURS[CHANNELS] = {"#e6194b", "#3cb44b", "#4363d8", "#f58231", "#911eb4", "#42d4f4",
                                                   "#f032e6", "#9a6324", "#469990", "#000000", "#808000", "#e6a800",
                                                   "#000075", "#a9a9a9", "#800000", "#bfef45"};

// One decimal at most, and none when it is 0: 12.34 gives 12.3 and 12.04 gives 12.
std::string number_text(double value) {
  char text[32];
  const int n = std::snprintf(text, sizeof text, "%.1f", value);
  std::string s(text, static_cast<size_t>(std::max(n, 0)));
  if (s.size() > 2 && s.compare(s.size() - 2, 2, ".0") == 0) s.resize(s.size() - 2);
  return s;
}

struct Rect {
  double x = 0;
  double right = 0;
  int y = 0;
  int height = KEY_HEIGHT;
  uint8_t channel = 0;
  uint8_t key = 0;
};

// Where everything stands at one time scale. Only x and width depend on the scale; the vertical
// positions follow from the keys used. The default keys, C3 to B5, stay when no channel but the
// drums plays.
struct Layout {
  double pixels_per_tick = 1;
  int lowest_key = 48;                                      // a C
  int highest_key = 83;                                     // a B
  std::vector<int> drum_rows = std::vector<int>(KEYS, -1);  // each drum key's row in its lane, from the top
  int drum_row_count = 0;
  int roll_bottom = 0;
  int drum_top = 0;
  int drum_bottom = 0;
  double width = 0;
  double x(int64_t tick) const { return LEFT + static_cast<double>(tick) * pixels_per_tick; }
  int key_y(int key) const { return ROLL_TOP + (highest_key - key) * KEY_HEIGHT; }
};

Layout layout_for(const Song& song, double pixels_per_tick) {
  Layout l;
  l.pixels_per_tick = pixels_per_tick;
  int low = KEYS;
  int high = -1;
  std::vector<bool> drum_keys(KEYS, false);
  for (const SongNote& note : song.notes) {
    if (note.channel == DRUM_CHANNEL) {
      drum_keys[note.key] = true;
    } else {
      low = std::min<int>(low, note.key);
      high = std::max<int>(high, note.key);
    }
  }
  if (high >= 0) {
    // Widened to whole octaves, from a C to a B: keys 61 to 74 give 60 to 83. add_frame counts on
    // the C, as it names every 12th key from the lowest.
    l.lowest_key = low / 12 * 12;
    l.highest_key = high / 12 * 12 + 11;
  }
  l.roll_bottom = l.key_y(l.lowest_key) + KEY_HEIGHT;
  // Drum keys from the highest at the top, as the pitches above them go.
  for (int key = KEYS - 1; key >= 0; --key)
    if (drum_keys[key]) l.drum_rows[key] = l.drum_row_count++;
  l.drum_top = l.roll_bottom + DRUM_GAP;
  // Without drums this equals roll_bottom, so the measure lines end at the roll.
  l.drum_bottom = l.drum_row_count > 0 ? l.drum_top + l.drum_row_count * DRUM_ROW : l.roll_bottom;
  l.width = l.x(std::max<int64_t>(measure_start(song, song_measures(song) + 1), song.end_tick)) + RIGHT;
  return l;
}

// The notes as rectangles; with merging, a note narrower than a pixel joins
// the rectangle before it on its key and channel when it starts within a
// pixel of its end.
std::vector<Rect> note_rects(const Song& song, const Layout& l, bool merge) {
  std::vector<Rect> rects;
  rects.reserve(song.notes.size());
  std::vector<int64_t> last(CHANNELS * KEYS, -1);  // the last rectangle of each key and channel
  for (const SongNote& note : song.notes) {
    Rect r;
    r.channel = note.channel;
    r.key = note.key;
    r.x = l.x(note.start);
    if (note.channel == DRUM_CHANNEL) {
      r.right = std::max(l.x(note.end), r.x + DRUM_HIT_WIDTH);
      r.y = l.drum_top + l.drum_rows[note.key] * DRUM_ROW;
      r.height = DRUM_ROW;
    } else {
      r.right = l.x(note.end);
      r.y = l.key_y(note.key);
    }
    // Measured from the ticks, not from the drawn width, as a drum hit is drawn at least 3 pixels
    // wide. At 0.02 pixels a tick, notes of 10 ticks starting at 0 and 50 lie at 40-40.2 and
    // 41-41.2; the second starts within a pixel of 40.2, so one rectangle 40-41.2 remains. The
    // rectangle joined may itself be wide; only the joining note must be narrow.
    const bool narrow = l.x(note.end) - r.x < 1;
    int64_t& before = last[note.channel * KEYS + note.key];
    if (merge && narrow && before >= 0 && r.x <= rects[static_cast<size_t>(before)].right + 1) {
      Rect& joined = rects[static_cast<size_t>(before)];
      joined.right = std::max(joined.right, r.right);
      continue;
    }
    before = static_cast<int64_t>(rects.size());
    rects.push_back(r);
  }
  return rects;
}

// The colour comes from the style sheet through the class, c1 for channel 0. A width under half a
// pixel is raised to 0.5, so a note of no length still shows.
void add_rect(std::string& out, const Rect& r) {
  out += "<rect class=\"note c";
  out += std::to_string(r.channel + 1);
  out += "\" x=\"" + number_text(r.x) + "\" y=\"" + std::to_string(r.y) + "\" width=\"" +
         number_text(std::max(r.right - r.x, 0.5)) + "\" height=\"" + std::to_string(r.height) + "\"/>\n";
}

// Key 60 is C4 and key 0 is C-1.
std::string key_name(int key) {
  static constexpr const char* NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return NAMES[key % 12] + std::to_string(key / 12 - 1);
}

// Only the text is escaped; the class name and the anchor go in as they are and must hold no
// markup characters.
void add_text(std::string& out, const char* class_name, double x, double y, std::string_view text,
              const char* anchor = nullptr) {
  out += std::string("<text class=\"") + class_name + "\" x=\"" + number_text(x) + "\" y=\"" + number_text(y) + "\"";
  if (anchor != nullptr) out += std::string(" text-anchor=\"") + anchor + "\"";
  out += ">";
  append_xml_escaped(text, out);
  out += "</text>\n";
}

void add_line(std::string& out, const char* class_name, double x1, double y1, double x2, double y2) {
  out += std::string("<line class=\"") + class_name + "\" x1=\"" + number_text(x1) + "\" y1=\"" + number_text(y1) +
         "\" x2=\"" + number_text(x2) + "\" y2=\"" + number_text(y2) + "\"/>\n";
}

// Everything but the notes: the grid, the marks and the legend; returns the picture's height.
int add_frame(std::string& out, const Song& song, const Layout& l, const TextDecoder& decode) {
  const double right = l.width - RIGHT;
  out += "<g class=\"octaves\">\n";
  for (int key = l.lowest_key; key <= l.highest_key; key += 12) {
    const int y = l.key_y(key) + KEY_HEIGHT;
    add_line(out, "octave", LEFT, y, right, y);
    add_text(out, "octave-name", LEFT - 4, y, key_name(key), "end");
  }
  out += "</g>\n<g class=\"measures\">\n";
  // Lines and numbers as close as they can be read, every 2nd, 4th, ... measure where measures are narrow.
  const int64_t measures = song_measures(song);
  const double measure_width = static_cast<double>(measure_start(song, 2) - measure_start(song, 1)) * l.pixels_per_tick;
  // Doubles the step until the lines are far enough apart, judged by the first measure alone.
  // Measures 3 pixels wide give a step of 2 for lines (6 pixels) and 8 for numbers (24 pixels).
  // The test against measures ends the loop even when the width is 0.
  auto step_for = [&](double spacing) {
    int64_t step = 1;
    while (step < measures && measure_width * static_cast<double>(step) < spacing) step *= 2;
    return step;
  };
  // However the meter changes, no more lines than the widest picture holds.
  const int64_t line_step =
      std::max(step_for(MIN_LINE_SPACING), measures / static_cast<int64_t>(WIDEST / MIN_LINE_SPACING) + 1);
  const int64_t number_step = std::max(step_for(MIN_NUMBER_SPACING), line_step);
  const int bottom = std::max(l.roll_bottom, l.drum_bottom);
  // One past the last measure is the song's closing line, drawn when the step lands on it and
  // never numbered.
  for (int64_t m = 1; m <= measures + 1; m += line_step) {
    const double x = l.x(measure_start(song, m));
    add_line(out, "measure", x, ROLL_TOP, x, bottom);
    if (m <= measures && (m - 1) % number_step == 0)
      add_text(out, "measure-number", x + 2, NUMBERS_TOP, std::to_string(m));
  }
  out += "</g>\n<g class=\"changes\">\n";
  for (const TempoChange& tempo : song.tempos) {
    // With SMPTE timing a tick is a fixed part of a second, so tempo changes nothing and is not
    // marked.
    if (smpte_timing(song.division).smpte) break;
    const double x = l.x(tempo.tick);
    add_text(out, "tempo", x + 2, MARKS_TOP + 10,
             "\xE2\x99\xA9=" + number_text(beats_per_minute(tempo.microseconds_per_quarter)));
  }
  // The denominator is stored as a power of two, 3 for an eighth. It is capped at 30 because a
  // shift by 31 would overflow an int.
  for (const MeterPoint& meter : song.meters) {
    const double x = l.x(meter.tick);
    add_text(out, "meter", x + 2, MARKS_TOP + 20,
             std::to_string(meter.numerator) + "/" + std::to_string(1 << std::min<int>(meter.denominator_power, 30)));
  }
  out += "</g>\n";
  if (l.drum_row_count > 0) add_text(out, "lane-name", LEFT - 4, l.drum_top + 8, "Drums", "end");

  // The legend: each channel that plays, its program and the tracks it plays in.
  out += "<g class=\"legend\">\n";
  int y = bottom + LEGEND_GAP;
  for (int channel = 0; channel < CHANNELS; ++channel) {
    std::string tracks;
    for (size_t t = 0; t < song.tracks.size(); ++t) {
      // The shift binds before the &, so this tests bit 9 for channel 10. The first track found
      // starts with a comma because it follows the program, as in: Channel 10: Drums, track 2;
      // track 5.
      if ((song.tracks[t].channels & 1u << channel) == 0) continue;
      tracks += tracks.empty() ? ", track " : "; track ";
      tracks += std::to_string(t + 1);
      if (!song.tracks[t].name.empty()) tracks += " \"" + decode(song.tracks[t].name) + "\"";
    }
    if (tracks.empty()) continue;
    out += "<rect class=\"swatch c" + std::to_string(channel + 1) + "\" x=\"" + std::to_string(LEFT) + "\" y=\"" +
           std::to_string(y - 9) + "\" width=\"10\" height=\"10\"/>\n";
    std::string program = channel == DRUM_CHANNEL       ? "Drums"
                          : song.programs[channel] >= 0 ? std::string(general_midi_program(song.programs[channel]))
                                                        : "no program change";
    add_text(out, "legend-text", LEFT + 16, y, "Channel " + std::to_string(channel + 1) + ": " + program + tracks);
    y += LEGEND_LINE;
  }
  out += "</g>\n";
  // One legend line below the last entry's baseline, which leaves a margin at the bottom.
  return y;
}

}  // namespace

// Apostrophes stay as they are, so an attribute filled from this must stand in double quotes. Line
// ends become spaces like the other control characters. The cast to unsigned char matters: where
// char is signed, the bytes of a UTF-8 character are negative and would all turn into spaces.
void append_xml_escaped(std::string_view text, std::string& out) {
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // XML holds no control characters but tab and line ends.
        out += static_cast<unsigned char>(c) < 0x20 && c != '\t' ? ' ' : c;
    }
  }
}

PianoRoll draw_piano_roll(const Song& song, std::string_view title, size_t size_limit, const TextDecoder& decode) {
  const SmpteTiming smpte = smpte_timing(song.division);
  // SMPTE timing has no quarter note, so half a second stands in for it, a quarter at 120 beats a
  // minute: 25 frames of 40 ticks give 500.
  const double ticks_per_quarter =
      smpte.smpte ? smpte_frame_rate(smpte) * std::max(smpte.ticks_per_frame, 1) / 2 : std::max<int>(song.division, 1);
  const double ticks = static_cast<double>(std::max<int64_t>(measure_start(song, song_measures(song) + 1), 1));
  // The full scale holds up to 12500 quarters, where 16 pixels each reach 200000; a longer song is
  // squeezed to that width.
  double pixels_per_tick = std::min(QUARTER_WIDTH / ticks_per_quarter, WIDEST / ticks);
  PianoRoll roll;
  // Stops at the first picture that fits, or at the last attempt whatever its size, so the result
  // can still exceed size_limit. The layout and the frame are made anew each time because their
  // positions depend on the scale.
  for (int attempt = 0;; ++attempt) {
    // First as it is, then with narrow notes merged, then at half the scale each time.
    if (attempt >= 2) pixels_per_tick /= 2;
    const Layout layout = layout_for(song, pixels_per_tick);
    std::string frame;
    const int height = add_frame(frame, song, layout, decode);
    std::vector<Rect> rects = note_rects(song, layout, attempt > 0);
    std::string notes;
    notes.reserve(rects.size() * 64);
    for (const Rect& r : rects) add_rect(notes, r);

    std::string& svg = roll.svg;
    svg.clear();
    svg += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
    svg += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + number_text(layout.width) + "\" height=\"" +
           std::to_string(height) + "\" viewBox=\"0 0 " + number_text(layout.width) + " " + std::to_string(height) +
           "\" font-family=\"sans-serif\" font-size=\"10\">\n<title>";
    append_xml_escaped(title, svg);
    svg +=
        "</title>\n<style>\n.background{fill:#ffffff}\n.octave{stroke:#c8c8c8;stroke-width:1}\n"
        ".measure{stroke:#e4e4e4;stroke-width:1}\n.octave-name,.lane-name,.measure-number{fill:#505050}\n"
        ".tempo{fill:#a03000}\n.meter{fill:#0050a0}\n.note{stroke:none;fill-opacity:0.85}\n";
    for (int channel = 0; channel < CHANNELS; ++channel)
      svg += ".c" + std::to_string(channel + 1) + "{fill:" + CHANNEL_COLOURS[channel] + "}\n";
    svg += "</style>\n<rect class=\"background\" x=\"0\" y=\"0\" width=\"100%\" height=\"100%\"/>\n";
    // SVG paints in document order, so the notes lie over the grid.
    svg += frame;
    svg += "<g class=\"notes\">\n";
    svg += notes;
    svg += "</g>\n</svg>\n";
    roll.notes_drawn = rects.size();
    if (svg.size() <= size_limit || attempt >= SCALE_HALVINGS) break;
  }
  return roll;
}
