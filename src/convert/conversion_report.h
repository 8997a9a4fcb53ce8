// What a conversion wrote, and what it changed or left out, by kind. The
// writer counts as it copies: at most one increment per event.
#pragma once

#include <cstdint>

#include "describe/channel_text.h"

struct ConversionReport {
  int32_t tracks_written = 0;
  // Every event of the output, the End of Track of each track included.
  int64_t events_written = 0;
  // Channel messages left out because their category is filtered, by category 1 to 16.
  int64_t filtered_out[CATEGORY_COUNT + 1] = {};
  // Source tracks none of whose events reach the output: the tracks of a Type 1
  // source beyond the first that hold neither music nor song events, and those a
  // header announces beyond the ones read (a Type 0 file's first, a Type 1 file's 99th).
  int32_t tracks_passed_over = 0;
  // Type 1 tracks without music whose meta and system exclusive events alone are merged.
  int32_t tracks_merged_for_song_events = 0;
  // Their channel messages (note offs, messages of filtered categories), left out with them.
  int64_t channel_messages_of_song_tracks = 0;
  // Source tracks copied to their last event without an End of Track; the
  // output ends there.
  int32_t ends_of_track_added = 0;
  // Notes whose number the drum map changed.
  int64_t notes_renumbered = 0;
  // System common and real-time messages (status 0xF1 to 0xFE), which no output takes.
  int64_t system_messages_dropped = 0;
  // Events that run past their chunk's end or the file's: nothing of them is written.
  int64_t damaged_events_cut = 0;
  // Data bytes met before any status, each dropped with the byte after it.
  int64_t stray_data_bytes = 0;
};
