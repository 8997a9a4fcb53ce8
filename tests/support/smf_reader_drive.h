// Walks every track chunk of one file's bytes with the readers alone, reading
// every event to its end the way the scans and the listing do: shared by the
// fuzz target and the replay of its corpus. Header only and built from the
// SMF layer alone, so the fuzz target needs no program around the reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/wrapping.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

struct DriveLimits {
  int tracks = 64;
  int32_t events_per_track = 100000;
};

struct DriveResult {
  bool header_passed = false;
  int tracks = 0;
  int64_t events = 0;
};

// The records the readers work on.
struct DriveRecords {
  InputStream input;
  SmfHeader header;
  CurrentEvent event;
};

// Takes the bytes as the stream's file and walks it; every loop is bounded by
// the chunk, the file and the limits.
inline DriveResult drive_smf_bytes(DriveRecords& r, const uint8_t* bytes, size_t size, DriveLimits limits = {}) {
  DriveResult result;
  stream_take_bytes(r.input, bytes, size);
  result.header_passed = read_smf_header(r.input, r.header);
  if (!result.header_passed) return result;
  r.input.block_size = INPUT_BLOCK_LARGE;
  stream_invalidate(r.input);

  int tracks = r.header.track_count < limits.tracks ? r.header.track_count : limits.tracks;
  int32_t chunk_start = r.header.first_chunk_position;
  for (int t = 1; t <= tracks; ++t) {
    ++result.tracks;
    stream_seek(r.input, chunk_start);
    int32_t chunk_end = wrapping_add(wrapping_add(chunk_start, 8), read_chunk_header(r.input));
    begin_track_events(r.event);
    for (int32_t n = 0; n < limits.events_per_track; ++n) {
      if (stream_past_end(r.input) || stream_position(r.input) > chunk_end) break;
      read_vlq(r.input);
      ++result.events;
      switch (read_event_start(r.input, r.event)) {
        case EventKind::Orphan:
          read_orphan_pair(r.input, r.event, r.event.first_byte);
          break;
        case EventKind::Meta:
          read_meta_event(r.input, r.event);
          break;
        case EventKind::Sysex:
          skip_sysex(r.input);
          break;
        case EventKind::Channel:
          read_channel_data(r.input, r.event, r.event.first_byte);
          break;
      }
      if (r.event.meta_type == META_END_OF_TRACK) break;
    }
    chunk_start = chunk_end;
  }
  return result;
}
