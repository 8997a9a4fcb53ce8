/*
 * Keeps the meter in step with the time signatures of a track and turns ticks into measures, beats
 * and ticks. A time signature closes the measures counted so far, goes into the table and sets new
 * lengths; later positions load their entry from that table and divide by its lengths. Tick
 * differences wrap instead of overflowing.
 */
#include "describe/meter.h"

MeterQuotient meter_divide(int32_t value, int32_t divisor) {
  if (divisor == 0) divisor = 1;
  if (divisor == -1) return {wrapping_sub(0, value), 0};  // INT32_MIN / -1 would overflow
  return {value / divisor, value % divisor};
}

void reset_meter_table(MeterTable& table) {
  table.count = 0;
  // A new reset number makes the next table search start at entry 1, and the new change number
  // makes listings load their meter again.
  ++table.resets;
  ++table.changes;
  for (MeterEntry& entry : table.entries) entry = MeterEntry{};
}

void set_default_meter(Meter& meter, uint16_t division) {
  meter.numerator = 4;
  meter.denominator_power = 2;
  meter.beats_per_measure = 4;
  meter.ticks_per_measure = static_cast<int32_t>(division) * 4;
  meter.ticks_per_beat = division;
  meter.ticks_per_measure_at_96 = 384;
  // No 16-bit division equals -1, so the next load from a non-empty table runs set_meter.
  meter.worked_out_for_division = -1;
  forget_loaded_meter(meter);
}

void set_meter(Meter& meter, uint16_t division, uint8_t numerator, uint8_t denominator_power) {
  meter.numerator = numerator;
  meter.denominator_power = denominator_power;
  // A numerator of 0 counts as one beat, which also keeps the division for ticks_per_beat below
  // defined.
  meter.beats_per_measure = numerator == 0 ? 1 : numerator;
  int32_t per_measure = static_cast<int32_t>(division) * meter.beats_per_measure;
  int32_t per_measure_at_96 = 96 * meter.beats_per_measure;
  // Lengths start as quarter notes and are scaled to the denominator: 6/8 at division 96 gives 576
  // / 2 = 288 ticks per measure and 48 per beat. Powers above 6 stay at quarter length, like power
  // 2.
  switch (denominator_power) {
    case 0:
      per_measure *= 4;
      per_measure_at_96 *= 4;
      break;
    case 1:
      per_measure *= 2;
      per_measure_at_96 *= 2;
      break;
    case 3:
      per_measure /= 2;
      per_measure_at_96 /= 2;
      break;
    case 4:
      per_measure /= 4;
      per_measure_at_96 /= 4;
      break;
    case 5:
      per_measure /= 8;
      per_measure_at_96 /= 8;
      break;
    case 6:
      per_measure /= 16;
      per_measure_at_96 /= 16;
      break;
    default:
      break;
  }
  meter.ticks_per_measure = per_measure;
  meter.ticks_per_measure_at_96 = per_measure_at_96;
  meter.ticks_per_beat = per_measure / meter.beats_per_measure;
  meter.worked_out_for_division = division;
  forget_loaded_meter(meter);
}

void apply_time_signature(Meter& meter, uint16_t division, uint8_t numerator, uint8_t denominator_power) {
  MeterTable& table = meter.table;
  // Must run before set_meter, as the elapsed ticks count in the old measure length. From measure
  // 1 at tick 0 with 384 ticks per measure, a change at tick 800 gives 1 + 2 = 3; the 32 ticks
  // left over are dropped.
  int32_t elapsed = wrapping_sub(meter.current_tick, meter.change_tick);
  meter.change_measure = wrapping_add(meter.change_measure, meter_divide(elapsed, meter.ticks_per_measure).quotient);
  meter.change_tick = meter.current_tick;
  if (table.count < METER_TABLE_SIZE) {
    // Entries start at index 1, so the count is raised first and is also the index of the newest
    // entry.
    table.count = table.count + 1;
    table.entries[table.count] = {meter.current_tick, meter.change_measure, numerator, denominator_power};
    ++table.changes;
  }
  set_meter(meter, division, numerator, denominator_power);
}

Text position_text(Meter& meter, uint16_t division, int32_t tick) {
  Text t;
  add_position(t, meter, division, tick);
  return t;
}

// Counts from 0, unlike positions: in 4/4, 500 clocks are 1 measure, 1 beat and 20 clocks.
Text grid_text(const Meter& meter, int32_t clocks) {
  MeterQuotient measures = meter_divide(clocks, meter.ticks_per_measure_at_96);
  MeterQuotient beats = meter_divide(measures.remainder, 96);
  Text t;
  t.add_number(measures.quotient, 3).add(".").add_number(beats.quotient, 2).add(".").add_number(beats.remainder, 2);
  return t;
}

int32_t track_measures_now(const Meter& meter) {
  // One tick less, so that a track ending exactly on a bar line does not count the measure
  // starting there: 768 ticks of 384 from measure 1 give 2, not 3.
  int32_t ticks = wrapping_sub(wrapping_sub(meter.current_tick, meter.change_tick), 1);
  return wrapping_add(meter_divide(ticks, meter.ticks_per_measure).quotient, meter.change_measure);
}

PositionMove divide_meter_position(Meter& meter, int32_t tick) {
  KeptPosition& p = meter.position;
  const int32_t per_measure = meter.ticks_per_measure;
  const int32_t per_beat = meter.ticks_per_beat;
  const int32_t elapsed = wrapping_sub(tick, meter.change_tick);
  const MeterQuotient measures = meter_divide(elapsed, per_measure, meter.measure_divisor);
  const MeterQuotient beats = meter_divide(measures.remainder, per_beat, meter.beat_divisor);
  // Only a position meeting these conditions may be continued by update_meter_position, whose
  // short step relies on a beat being no longer than a measure.
  p = {elapsed >= 0 && per_beat >= 2 && per_beat <= per_measure,
       tick,
       meter.change_tick,
       per_measure,
       per_beat,
       elapsed,
       measures.quotient,
       measures.remainder,
       beats.quotient,
       beats.remainder};
  return PositionMove::Further;
}
