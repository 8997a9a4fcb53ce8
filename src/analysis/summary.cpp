/*
 * Sets the starting state for a file and answers small questions about measures, tracks and meta
 * events. Measure counts go through meter_divide, so a measure length of 0 still gives a result.
 */
#include "analysis/summary.h"

#include "shell/program.h"

MeterQuotient meter_divide(int32_t value, int32_t divisor) {
  if (divisor == 0) divisor = 1;
  if (divisor == -1) return {wrapping_sub(0, value), 0};  // INT32_MIN / -1 would overflow
  return {value / divisor, value % divisor};
}

void reset_meter_table(Program& p) {
  MeterTable& table = p.meter_table;
  table.count = 0;
  ++table.resets;
  for (MeterEntry& entry : table.entries) entry = MeterEntry{};
}

void set_file_defaults(Program& p) {
  for (int slot = 1; slot < SUMMARY_SLOTS; ++slot) p.summary.slots[slot].chunk_start = 0;
  p.walk.next_chunk_position = p.header.first_chunk_position;
  MeterState& m = p.meter;
  m.numerator = 4;
  m.denominator_power = 2;
  m.beats_per_measure = 4;
  // A division of 480 gives 1920 ticks, four quarter-note beats.
  m.ticks_per_measure = static_cast<int32_t>(p.header.division) * 4;
  m.ticks_per_beat = p.header.division;
  m.ticks_per_measure_at_96 = 384;
  m.worked_out_for_division = -1;
  p.results.first_tempo = 0;
}

int32_t track_measures_now(const Program& p) {
  const MeterState& m = p.meter;
  // The 1 taken off keeps a track that ends on a bar line out of the next measure: from tick 0 and
  // measure 1 with 384 ticks per measure, tick 384 gives 1 and tick 385 gives 2.
  int32_t ticks = wrapping_sub(wrapping_sub(m.current_tick, m.change_tick), 1);
  return wrapping_add(meter_divide(ticks, m.ticks_per_measure).quotient, m.change_measure);
}

bool track_holds_music(const TrackSummary& slot) {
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
    // Unknown types count as song events too.
    default:
      return true;
  }
}
