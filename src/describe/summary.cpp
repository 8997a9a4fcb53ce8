/*
 * Gives a newly opened file's records their starting values and decides which track slots and meta
 * events count as musical.
 */
#include "describe/summary.h"

#include "smf/smf_reader.h"

void set_file_defaults(SummaryTable& summary, TrackWalk& walk, Meter& meter, FileResults& results,
                       const SmfHeader& header) {
  // Track t uses slot t, so the loop starts at 1 and leaves slot 0 alone.
  for (int slot = 1; slot < SUMMARY_SLOTS; ++slot) summary.slots[slot].chunk_start = 0;
  walk.next_chunk_position = header.first_chunk_position;
  set_default_meter(meter, header.division);
  results.first_tempo = 0;
}

bool track_holds_music(const TrackSummary& slot) {
  // With both minimums at 1, a track without notes but with one counted event passes.
  return slot.notes >= MIN_TRACK_NOTES || slot.events >= MIN_TRACK_EVENTS;
}

bool is_song_meta_event(uint8_t meta_type) {
  switch (meta_type) {
    case 0x00:  // Sequence Number
    case 0x03:  // Sequence/Track Name
    case 0x04:  // Instrument Name
    case 0x20:  // MIDI Channel Prefix
    case 0x21:  // MIDI Port
    case 0x2F:  // End of Track
      return false;
    default:
      return true;
  }
}
