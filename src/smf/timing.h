// How a file counts time: the division as ticks per quarter note or as SMPTE
// frames, the tempo map of its Set Tempo events, and its length in seconds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// A division with its top bit set counts SMPTE frames: its high byte is the
// negated frame rate, its low byte the ticks of a frame.
struct SmpteTiming {
  bool smpte = false;
  int frames_per_second = 0;  // as the byte says: 24, 25, 29 (29.97 drop-frame) or 30; any other is taken as it is
  int ticks_per_frame = 0;
};
constexpr int DROP_FRAME_RATE = 29;

SmpteTiming smpte_timing(uint16_t division);
// Frames a second in real time: 29.97 for the drop-frame rate.
double smpte_frame_rate(const SmpteTiming& timing);
// Ticks a second of the SMPTE clock; a frame of no ticks counts as one tick long.
double smpte_ticks_per_second(const SmpteTiming& timing);
// "96 ppq", or "SMPTE 25 fps, 40 ticks per frame" ("29.97 drop-frame" for that rate).
std::string division_text(uint16_t division);
// A tick of an SMPTE file as hours:minutes:seconds:frames and the tick within
// the frame, "00:01:02:03.04" (the tick in 3 digits where a frame has more
// than 100); drop-frame numbers skip frames 0 and 1 of most minutes as its
// time code does. At most SMPTE_POSITION_LIMIT characters.
constexpr int SMPTE_POSITION_LIMIT = 24;
int smpte_position_chars(const SmpteTiming& timing, uint32_t tick, char (&out)[SMPTE_POSITION_LIMIT]);

constexpr uint32_t DEFAULT_MICROSECONDS_PER_QUARTER = 500000;

struct TempoChange {
  int64_t tick = 0;  // on the file's one time line (a Type 2 file's patterns one after another)
  double seconds = 0;
  uint32_t microseconds_per_quarter = DEFAULT_MICROSECONDS_PER_QUARTER;
};

// The file's time line: where it ends and the tempo changes on the way.
struct FileTiming {
  int64_t end_tick = 0;  // the latest End of Track (or last event) of the tracks; their sum for Type 2
  double seconds = 0;    // end_tick in seconds through the tempo map, or the SMPTE clock
  std::vector<TempoChange> tempos;
};

// Reads the Set Tempo events and track ends of every track the header
// announces (the first alone for Type 0), over the owner's image with a
// reader of its own: owner is not moved. Each track is bounded by its chunk
// and the file; an event that ends beyond either is none.
FileTiming file_timing(const InputStream& owner, const SmfHeader& header);
double beats_per_minute(uint32_t microseconds_per_quarter);
// Gives each tempo change, in tick order, its time in seconds: each stretch at
// the tempo in force, 120 beats a minute before the first; an SMPTE file's
// ticks run by its clock whatever the tempo.
void time_tempo_changes(std::vector<TempoChange>& tempos, uint16_t division);
// A tick's time in seconds through tempo changes that time_tempo_changes timed.
double seconds_at_tick(const std::vector<TempoChange>& tempos, uint16_t division, int64_t tick);
