#include "smf/timing.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr uint8_t META_SET_TEMPO = 0x51;
// Drop-frame time code at 29.97: ten minutes hold 17982 frames; every minute
// but each tenth skips its frame numbers 0 and 1.
constexpr int64_t DROP_FRAME_TEN_MINUTES = 17982;
constexpr int64_t DROP_FRAME_MINUTE = 1798;

// Frame numbers as a drop-frame time code shows them, at a nominal 30 a second.
int64_t drop_frame_number(int64_t frames) {
  const int64_t tens = frames / DROP_FRAME_TEN_MINUTES;
  const int64_t rest = frames % DROP_FRAME_TEN_MINUTES;
  int64_t skipped = 18 * tens;
  if (rest > 1) skipped += 2 * ((rest - 2) / DROP_FRAME_MINUTE);
  return frames + skipped;
}

struct TrackTimes {
  int64_t end_tick = 0;
};

// One track from its chunk at chunk on: its tempo changes, from offset on the
// time line, and the tick of its last whole event. Returns where the next
// chunk starts.
int64_t read_track_times(InputStream& in, int64_t chunk, int64_t offset, CurrentEvent& e, TrackTimes& times,
                         std::vector<TempoChange>& tempos) {
  stream_seek(in, static_cast<int32_t>(chunk));
  const int64_t length = read_chunk_header(in);
  const int64_t chunk_end = chunk + 8 + length;
  begin_track_events(e);
  int64_t tick = 0;
  while (!stream_past_end(in) && stream_position(in) <= chunk_end) {
    const int32_t delta = read_vlq(in);
    bool end_of_track = false;
    uint32_t tempo = 0;
    bool is_tempo = false;
    switch (read_event_start(in, e)) {
      case EventKind::Orphan:
        read_orphan_pair(in, e, e.first_byte);
        break;
      case EventKind::Meta:
        read_meta_header(in, e);
        if (e.meta_type == META_END_OF_TRACK) {
          end_of_track = true;
        } else if (e.meta_type == META_SET_TEMPO && e.meta_length >= 3) {
          for (int k = 0; k < 3; ++k) tempo = tempo << 8 | stream_read_byte(in);
          is_tempo = true;
          if (e.meta_length > 3) stream_skip(in, static_cast<uint32_t>(e.meta_length - 3));
        } else if (e.meta_length > 0) {
          stream_skip(in, static_cast<uint32_t>(e.meta_length));
        }
        break;
      case EventKind::Sysex:
        skip_sysex(in);
        break;
      case EventKind::Channel:
        read_channel_data(in, e, e.first_byte);
        break;
    }
    // An event cut by the chunk's end or the file's is no event: filler bytes are never read as time.
    const int64_t at = stream_position(in);
    if (at < 0 || at > chunk_end || at > in.file_size) break;
    tick += delta;
    times.end_tick = tick;
    if (is_tempo) tempos.push_back({offset + tick, 0, tempo});
    if (end_of_track) break;
  }
  return chunk_end;
}

}  // namespace

SmpteTiming smpte_timing(uint16_t division) {
  SmpteTiming t;
  if ((division & 0x8000) == 0) return t;
  t.smpte = true;
  t.frames_per_second = 256 - (division >> 8);
  t.ticks_per_frame = division & 0xFF;
  return t;
}

double smpte_frame_rate(const SmpteTiming& timing) {
  return timing.frames_per_second == DROP_FRAME_RATE ? 29.97 : timing.frames_per_second;
}

double smpte_ticks_per_second(const SmpteTiming& timing) {
  return smpte_frame_rate(timing) * (timing.ticks_per_frame > 0 ? timing.ticks_per_frame : 1);
}

std::string division_text(uint16_t division) {
  const SmpteTiming t = smpte_timing(division);
  if (!t.smpte) return std::to_string(division) + " ppq";
  const std::string rate =
      t.frames_per_second == DROP_FRAME_RATE ? std::string("29.97 drop-frame") : std::to_string(t.frames_per_second);
  return "SMPTE " + rate + " fps, " + std::to_string(t.ticks_per_frame) + " ticks per frame";
}

int smpte_position_chars(const SmpteTiming& timing, uint32_t tick, char (&out)[SMPTE_POSITION_LIMIT]) {
  // A frame of no ticks counts as one tick long, so that every position stays defined.
  const int64_t per_frame = timing.ticks_per_frame > 0 ? timing.ticks_per_frame : 1;
  int64_t frames = tick / per_frame;
  const int64_t tick_in_frame = tick % per_frame;
  int64_t rate = timing.frames_per_second;
  if (rate == DROP_FRAME_RATE) {
    frames = drop_frame_number(frames);
    rate = 30;
  }
  const int64_t seconds = frames / rate;
  const int n = std::snprintf(out, sizeof out, "%02lld:%02lld:%02lld:%02lld.%0*lld",
                              static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                              static_cast<long long>(seconds % 60), static_cast<long long>(frames % rate),
                              per_frame > 100 ? 3 : 2, static_cast<long long>(tick_in_frame));
  return std::clamp(n, 0, SMPTE_POSITION_LIMIT - 1);
}

double beats_per_minute(uint32_t microseconds_per_quarter) {
  return microseconds_per_quarter == 0 ? 0 : 60000000.0 / microseconds_per_quarter;
}

FileTiming file_timing(const InputStream& owner, const SmfHeader& header) {
  FileTiming timing;
  InputStream in;
  stream_share_image(in, owner);
  in.block_size = INPUT_BLOCK_LARGE;
  CurrentEvent event;
  const int32_t tracks = header.format == 0 && header.track_count > 1 ? 1 : header.track_count;
  int64_t chunk = header.first_chunk_position;
  int64_t offset = 0;  // where a Type 2 file's next pattern starts
  for (int32_t t = 1; t <= tracks && chunk >= 0 && chunk + 8 <= in.file_size; ++t) {
    TrackTimes times;
    chunk = read_track_times(in, chunk, offset, event, times, timing.tempos);
    if (header.format == 2) {
      offset += times.end_tick;
      timing.end_tick = offset;
    } else {
      timing.end_tick = std::max(timing.end_tick, times.end_tick);
    }
  }
  // Tempo changes of all tracks in time order; at one tick, the later track's holds.
  std::stable_sort(timing.tempos.begin(), timing.tempos.end(),
                   [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

  time_tempo_changes(timing.tempos, header.division);
  // A file that ends before its last tempo change lasts until that change.
  const int64_t last_change = timing.tempos.empty() ? 0 : timing.tempos.back().tick;
  timing.seconds = seconds_at_tick(timing.tempos, header.division, std::max(timing.end_tick, last_change));
  return timing;
}

namespace {

double ticks_per_quarter(uint16_t division) { return division > 0 ? division : 1; }

double seconds_after(double seconds, int64_t ticks, uint32_t microseconds_per_quarter, uint16_t division) {
  return seconds + static_cast<double>(ticks) * microseconds_per_quarter / 1e6 / ticks_per_quarter(division);
}

}  // namespace

void time_tempo_changes(std::vector<TempoChange>& tempos, uint16_t division) {
  const SmpteTiming smpte = smpte_timing(division);
  if (smpte.smpte) {
    for (TempoChange& change : tempos)
      change.seconds = static_cast<double>(change.tick) / smpte_ticks_per_second(smpte);
    return;
  }
  double seconds = 0;
  int64_t tick = 0;
  uint32_t tempo = DEFAULT_MICROSECONDS_PER_QUARTER;
  for (TempoChange& change : tempos) {
    change.seconds = seconds_after(seconds, change.tick - tick, tempo, division);
    seconds = change.seconds;
    tick = change.tick;
    tempo = change.microseconds_per_quarter;
  }
}

double seconds_at_tick(const std::vector<TempoChange>& tempos, uint16_t division, int64_t tick) {
  const SmpteTiming smpte = smpte_timing(division);
  if (smpte.smpte) return static_cast<double>(tick) / smpte_ticks_per_second(smpte);
  // The last change at or before the tick holds; at one tick, the later of two.
  auto after = std::upper_bound(tempos.begin(), tempos.end(), tick,
                                [](int64_t t, const TempoChange& change) { return t < change.tick; });
  if (after == tempos.begin()) return seconds_after(0, tick, DEFAULT_MICROSECONDS_PER_QUARTER, division);
  const TempoChange& change = *(after - 1);
  return seconds_after(change.seconds, tick - change.tick, change.microseconds_per_quarter, division);
}
