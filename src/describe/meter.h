// The meter in force while a track is read, the table of its changes, and the
// positions worked out from them.
#pragma once

#include <cstdint>

#include "base/text.h"
#include "base/wrapping.h"

constexpr int METER_TABLE_SIZE = 35;

// A divisor and its reciprocal, for dividing by it with a multiplication:
// positions divide by the same measure and beat lengths event after event.
struct KeptDivisor {
  int32_t divisor = 0;  // 0: nothing kept yet
  uint64_t reciprocal = 0;
};

struct MeterState {
  uint8_t numerator = 4;
  uint8_t denominator_power = 2;
  int32_t beats_per_measure = 4;
  int32_t ticks_per_measure = 384;
  int32_t ticks_per_beat = 96;
  int32_t ticks_per_measure_at_96 = 384;
  int32_t change_tick = 0;
  int32_t change_measure = 1;
  int32_t current_tick = 0;
  // The division the fields above were worked out for by set_meter; -1 when
  // they were set by hand, so that loading a meter from the table redoes them.
  int32_t worked_out_for_division = -1;
  // The reciprocals of the last measure and beat lengths positions divided by.
  KeptDivisor measure_divisor;
  KeptDivisor beat_divisor;
};

struct MeterEntry {
  int32_t change_tick = -1;
  int32_t change_measure = 1;
  int32_t numerator = 4;
  int32_t denominator_power = 2;
};

struct MeterTable {
  MeterEntry entries[METER_TABLE_SIZE + 1];  // 1..35
  int32_t count = 0;
  // Entries are only ever added at the end between two resets, so a search
  // for a later tick can go on from where the last one stopped.
  uint32_t resets = 0;
  uint32_t search_resets = UINT32_MAX;
  int32_t search_tick = 0;
  int32_t search_index = 1;
};

// Division in the measure arithmetic, truncating toward zero. A measure or
// beat of 0 ticks (division 0, or a division too small for the time
// signature) is taken as 1 tick long, so every position stays defined.
struct MeterQuotient {
  int32_t quotient;
  int32_t remainder;
};
MeterQuotient meter_divide(int32_t value, int32_t divisor);
// The same quotient and remainder, by a multiplication for a value of 0 or
// more and a divisor above 1; kept holds the divisor's reciprocal.
[[gnu::always_inline]] inline MeterQuotient meter_divide(int32_t value, int32_t divisor, KeptDivisor& kept) {
  if (value < 0 || divisor < 2) return meter_divide(value, divisor);
  if (kept.divisor != divisor) {
    kept.divisor = divisor;
    kept.reciprocal = UINT64_MAX / static_cast<uint64_t>(divisor) + 1;
  }
  // Exact for every 32-bit value and divisor: the high half of the 128-bit
  // product of the value and the rounded-up reciprocal of 2^64.
  __extension__ using Wide = unsigned __int128;
  const auto quotient = static_cast<int32_t>((static_cast<Wide>(kept.reciprocal) * static_cast<uint32_t>(value)) >> 64);
  return {quotient, value - quotient * divisor};
}

// Empties the table; every entry gets its start values.
void reset_meter_table(MeterTable& table);
// 4/4 at the file's division, as every file starts.
void set_default_meter(MeterState& meter, uint16_t division);
// Works out the measure and beat lengths of a time signature at the division.
void set_meter(MeterState& meter, uint16_t division, uint8_t numerator, uint8_t denominator_power);
// A time signature at the current tick: the measures so far count in the old
// meter, the change goes into the table while it has room, and the new meter
// holds from here.
void apply_time_signature(MeterState& meter, MeterTable& table, uint16_t division, uint8_t numerator,
                          uint8_t denominator_power);
// What position_text does to the meter alone: the scans keep the meter in step
// with the table for every event without showing the text.
[[gnu::always_inline]] inline void load_meter_for_tick(MeterState& meter, MeterTable& table, uint16_t division,
                                                       int32_t tick) {
  if (table.count > 0) {
    int32_t last = table.count < METER_TABLE_SIZE ? table.count : METER_TABLE_SIZE;
    // The entry in force is the last one before the first that is not earlier
    // than the tick. Every entry the last search passed is earlier than this
    // tick too, when the tick is not earlier and nothing was reset since.
    int32_t i = 1;
    if (table.search_resets == table.resets && tick >= table.search_tick && table.search_index <= last)
      i = table.search_index;
    while (i < last && table.entries[i + 1].change_tick < tick) ++i;
    table.search_resets = table.resets;
    table.search_tick = tick;
    table.search_index = i;
    const MeterEntry& entry = table.entries[i];
    meter.change_tick = entry.change_tick;
    meter.change_measure = entry.change_measure;
    // Every event loads the meter; working it out again is needed only when it changed.
    const uint8_t numerator = static_cast<uint8_t>(entry.numerator);
    const uint8_t power = static_cast<uint8_t>(entry.denominator_power);
    if (numerator != meter.numerator || power != meter.denominator_power || meter.worked_out_for_division != division)
      set_meter(meter, division, numerator, power);
  }
}

// Measure, beat and tick of an absolute tick; loads the meter in force from
// the table. A measure or beat of 0 ticks counts as 1 tick (meter_divide).
Text position_text(MeterState& meter, MeterTable& table, uint16_t division, int32_t tick);
// The same, added to a text or a line (Words): at most 35 characters.
template <class Words>
[[gnu::always_inline]] inline void add_position(Words& t, MeterState& meter, MeterTable& table, uint16_t division,
                                                int32_t tick) {
  load_meter_for_tick(meter, table, division, tick);
  MeterQuotient measures =
      meter_divide(wrapping_sub(tick, meter.change_tick), meter.ticks_per_measure, meter.measure_divisor);
  MeterQuotient beats = meter_divide(measures.remainder, meter.ticks_per_beat, meter.beat_divisor);
  t.add_number(wrapping_add(measures.quotient, meter.change_measure), 4).add(".");
  t.add_number(static_cast<int64_t>(beats.quotient) + 1, 2).add(".");
  t.add_number(static_cast<int64_t>(beats.remainder) + 1, meter.ticks_per_beat > 99 ? 3 : 2);
}
// A length in clocks of 96 per quarter note as measures, beats and clocks.
Text grid_text(const MeterState& meter, int32_t clocks);
// Measures of a track ending at the current tick.
int32_t track_measures_now(const MeterState& meter);
