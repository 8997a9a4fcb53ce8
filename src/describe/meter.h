// The meter in force while a track is read, the table of its changes, and the
// positions worked out from them.
#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/text.h"
#include "base/wrapping.h"
#include "describe/line_words.h"
#include "smf/timing.h"

constexpr int METER_TABLE_SIZE = 35;

// A divisor and its reciprocal, for dividing by it with a multiplication:
// positions divide by the same measure and beat lengths event after event.
struct KeptDivisor {
  int32_t divisor = 0;  // 0: nothing kept yet
  uint64_t reciprocal = 0;
};

// The last position worked out, for going on from it: ticks only grow
// within a track, mostly by less than a beat, and the meter changes only at
// a time signature or a table entry.
struct KeptPosition {
  bool kept = false;
  int32_t tick = 0;
  // The meter it was worked out in.
  int32_t change_tick = 0;
  int32_t ticks_per_measure = 0;
  int32_t ticks_per_beat = 0;
  // Ticks since the change, whole measures, and the beat and tick in the measure.
  int32_t elapsed = 0;
  int32_t measures = 0;
  int32_t measure_ticks = 0;
  int32_t beats = 0;
  int32_t beat_ticks = 0;
};

// The text of the last position written on a line, and the measure count it
// was made with: the events of a chord or of many channels at once share one
// tick, and one text.
constexpr int POSITION_PIECE = 16;  // longer texts are not kept
struct KeptPositionText {
  uint8_t length = 0;  // 0: nothing kept
  // The tick field's width when it holds no more digits than that, else 0:
  // a line later in the same beat changes only the field's digits.
  uint8_t tick_width = 0;
  int32_t change_measure = 0;
  char chars[POSITION_PIECE] = {};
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
  // Counts every reset and every entry added.
  uint32_t changes = 0;
  uint32_t search_resets = UINT32_MAX;
  int32_t search_tick = 0;
  int32_t search_index = 1;
};

// The meter in force while a track is read, and the table of the time
// signatures met so far, which the positions of later tracks count by.
struct Meter {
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
  KeptPosition position;
  KeptPositionText shown_position;
  // The ticks for which the meter last loaded from the table stays the one in
  // force, while the table is as it was then (MeterTable::changes): a listing
  // loads it again only outside them. An empty range (forget_loaded_meter)
  // after the meter was changed in any other way.
  uint32_t loaded_table_changes = 0;
  int32_t loaded_from_tick = 1;
  int32_t loaded_through_tick = 0;
  MeterTable table;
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
void set_default_meter(Meter& meter, uint16_t division);
// Works out the measure and beat lengths of a time signature at the division.
void set_meter(Meter& meter, uint16_t division, uint8_t numerator, uint8_t denominator_power);
// A time signature at the current tick: the measures so far count in the old
// meter, the change goes into the table while it has room, and the new meter
// holds from here.
void apply_time_signature(Meter& meter, uint16_t division, uint8_t numerator, uint8_t denominator_power);
inline void forget_loaded_meter(Meter& meter) {
  meter.loaded_from_tick = 1;
  meter.loaded_through_tick = 0;
}
// What position_text does to the meter alone: the scans keep the meter in step
// with the table for every event without showing the text.
[[gnu::always_inline]] inline void load_meter_for_tick(Meter& meter, uint16_t division, int32_t tick) {
  MeterTable& table = meter.table;
  int32_t through = INT32_MAX;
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
    // A later tick up to the next entry's finds this entry again.
    if (i < last) through = table.entries[i + 1].change_tick;
  }
  meter.loaded_table_changes = table.changes;
  meter.loaded_from_tick = tick;
  meter.loaded_through_tick = through;
}
// The same for a listing, which meets every event: the meter is loaded only
// when it may have changed (a time signature, a new track, a change of the
// table, a tick past the next entry of the table or before the last load).
[[gnu::always_inline]] inline void keep_meter_for_tick(Meter& meter, uint16_t division, int32_t tick) {
  const MeterTable& table = meter.table;
  if (meter.loaded_table_changes == table.changes && tick >= meter.loaded_from_tick &&
      tick <= meter.loaded_through_tick)
    return;
  load_meter_for_tick(meter, division, tick);
}

// How far a position moved.
enum class PositionMove : uint8_t { None, WithinBeat, Further };
// The kept position worked out afresh for a tick. Out of line: most events go
// on from the last position, and inlined, its stores were got ready for each.
PositionMove divide_meter_position(Meter& meter, int32_t tick);
// Brings the kept position to a tick in the meter loaded: the whole measures
// since the meter's change, and the beat and tick in the measure. Goes on from
// the last position when the tick lies less than a beat after it in the same
// meter, and divides afresh otherwise (also for a tick before the change, a
// beat under 2 ticks or one longer than the measure). Says how far the
// position moved.
[[gnu::always_inline]] inline PositionMove update_meter_position(Meter& meter, int32_t tick) {
  KeptPosition& p = meter.position;
  const int32_t per_measure = meter.ticks_per_measure;
  const int32_t per_beat = meter.ticks_per_beat;
  if (p.kept && tick >= p.tick && p.change_tick == meter.change_tick && p.ticks_per_measure == per_measure &&
      p.ticks_per_beat == per_beat) {
    const int64_t step = static_cast<int64_t>(tick) - p.tick;
    if (step == 0) return PositionMove::None;
    if (step < per_beat && step <= INT32_MAX - p.elapsed) {
      // Less than a beat, so less than a measure: at most one boundary is crossed.
      const auto ticks = static_cast<int32_t>(step);
      p.tick = tick;
      p.elapsed += ticks;
      p.measure_ticks += ticks;
      p.beat_ticks += ticks;
      if (p.measure_ticks >= per_measure) {
        ++p.measures;
        p.measure_ticks -= per_measure;
        p.beats = 0;
        p.beat_ticks = p.measure_ticks;
        return PositionMove::Further;
      }
      if (p.beat_ticks >= per_beat) {
        ++p.beats;
        p.beat_ticks -= per_beat;
        return PositionMove::Further;
      }
      return PositionMove::WithinBeat;
    }
  }
  return divide_meter_position(meter, tick);
}

// Measure, beat and tick of an absolute tick; loads the meter in force from
// the table. A measure or beat of 0 ticks counts as 1 tick (meter_divide).
Text position_text(Meter& meter, uint16_t division, int32_t tick);
// The same, added to a text or a line (Words): at most 35 characters.
// The width of the position's tick field for a tick number of 1 or more when
// it holds no more digits than that width, else 0.
inline uint8_t position_tick_width(const Meter& meter, int32_t tick_number) {
  if (meter.ticks_per_beat > 99) return tick_number >= 1 && tick_number <= 999 ? 3 : 0;
  return tick_number >= 1 && tick_number <= 99 ? 2 : 0;
}
template <class Words>
[[gnu::always_inline]] inline void add_position_numbers(Words& t, const Meter& meter) {
  const KeptPosition& p = meter.position;
  t.add_number(wrapping_add(p.measures, meter.change_measure), 4).add(".");
  t.add_number(static_cast<int64_t>(p.beats) + 1, 2).add(".");
  t.add_number(static_cast<int64_t>(p.beat_ticks) + 1, meter.ticks_per_beat > 99 ? 3 : 2);
}
// The position of a tick in the meter loaded, as add_position adds it.
template <class Words>
[[gnu::always_inline]] inline void add_loaded_position(Words& t, Meter& meter, int32_t tick) {
  const PositionMove move = update_meter_position(meter, tick);
  KeptPositionText& shown = meter.shown_position;
  if constexpr (std::is_same_v<Words, LineWords>) {
    if (shown.length != 0 && shown.change_measure == meter.change_measure) {
      if (move == PositionMove::None) {
        t.add_piece(shown.chars, shown.length);
        return;
      }
      // Events of one channel follow each other within a beat: only the tick's digits change.
      const int32_t tick_number = meter.position.beat_ticks + 1;
      if (move == PositionMove::WithinBeat && shown.tick_width != 0 &&
          shown.tick_width == position_tick_width(meter, tick_number)) {
        const char* digits = PADDED_NUMBERS.chars + tick_number * 4 + 4 - shown.tick_width;
        // The kept text goes out before its digits change, in the line and in
        // the kept text alike: reading the whole piece right after a store to
        // part of it would wait for that store.
        t.add_piece(shown.chars, shown.length);
        char* listed = t.end - shown.tick_width;
        char* kept = shown.chars + shown.length - shown.tick_width;
        if (shown.tick_width == 2) {
          std::memcpy(listed, digits, 2);
          std::memcpy(kept, digits, 2);
        } else {
          std::memcpy(listed, digits, 3);
          std::memcpy(kept, digits, 3);
        }
        return;
      }
    }
    // A line lends more room than the piece: it is copied whole.
    const char* start = t.end;
    add_position_numbers(t, meter);
    const auto length = t.end - start;
    shown.length = length <= POSITION_PIECE ? static_cast<uint8_t>(length) : 0;
    shown.change_measure = meter.change_measure;
    shown.tick_width = position_tick_width(meter, meter.position.beat_ticks + 1);
    std::memcpy(shown.chars, start, POSITION_PIECE);
  } else {
    shown.length = 0;  // the position moved without the kept text
    add_position_numbers(t, meter);
  }
}
// An SMPTE file's division counts frames, so its positions are times:
// measures and beats would mean nothing there.
inline bool is_smpte_division(uint16_t division) { return (division & 0x8000) != 0; }
template <class Words>
[[gnu::always_inline]] inline void add_smpte_position(Words& t, Meter& meter, uint16_t division, int32_t tick) {
  char chars[SMPTE_POSITION_LIMIT];
  const int n = smpte_position_chars(smpte_timing(division), static_cast<uint32_t>(tick), chars);
  meter.shown_position.length = 0;
  t.add(std::string_view(chars, static_cast<size_t>(n)));
}
template <class Words>
[[gnu::always_inline]] inline void add_position(Words& t, Meter& meter, uint16_t division, int32_t tick) {
  load_meter_for_tick(meter, division, tick);
  if (is_smpte_division(division)) [[unlikely]] {
    add_smpte_position(t, meter, division, tick);
    return;
  }
  add_loaded_position(t, meter, tick);
}
// The same for the lines of a listing (keep_meter_for_tick).
template <class Words>
[[gnu::always_inline]] inline void add_listed_position(Words& t, Meter& meter, uint16_t division, int32_t tick) {
  keep_meter_for_tick(meter, division, tick);
  if (is_smpte_division(division)) [[unlikely]] {
    add_smpte_position(t, meter, division, tick);
    return;
  }
  add_loaded_position(t, meter, tick);
}
// A length in clocks of 96 per quarter note as measures, beats and clocks.
Text grid_text(const Meter& meter, int32_t clocks);
// Measures of a track ending at the current tick.
int32_t track_measures_now(const Meter& meter);
