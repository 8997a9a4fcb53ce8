// The words and counts of a channel message, for the listing, which shows
// the words, and for the scans, which only count: one piece of code decides
// both, so the counts are those of the listing. The counts go to a Counts
// class: the records themselves (RecordsCounts), or a scan's locals that are
// put into the records after a run of events.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "base/text.h"
#include "base/wrapping.h"
#include "describe/smf_records.h"
#include "setup/event_categories.h"
#include "setup/filters.h"

enum class ControlForm : uint8_t {
  Generic,    // "Controller # " number and value
  Value,      // label and value
  Numbered,   // label, number and value
  Switch,     // label and "OFF" / "ON "
  Selection,  // label and the pedal selection
  Fixed,      // label alone
};

// Every controller belongs to one category: it marks that category used, and
// that category's filter decides whether it is counted and copied.
struct ControllerRow {
  ControlForm form;
  std::string_view label;
  uint8_t category;
};

constexpr ControllerRow controller_row(uint8_t c) {
  switch (c) {
    case 1:
      return {ControlForm::Value, "Mod Wheel    ", CATEGORY_MOD_WHEEL};
    case 2:
      return {ControlForm::Value, "Breath Control ", CATEGORY_OTHER_CONTROLLERS};
    case 4:
      return {ControlForm::Value, "Foot Pedal ", CATEGORY_FOOT_PEDAL};
    case 5:
      return {ControlForm::Value, "Portamento ", CATEGORY_OTHER_CONTROLLERS};
    case 6:
      return {ControlForm::Value, "Data Entry ", CATEGORY_OTHER_CONTROLLERS};
    case 7:
      return {ControlForm::Value, "Volume Pedal ", CATEGORY_VOLUME_PEDAL};
    case 10:
      return {ControlForm::Value, "Panning      ", CATEGORY_MIXER_PAN};
    case 33:
      return {ControlForm::Value, "L Mod Wheel ", CATEGORY_MOD_WHEEL};
    case 34:
      return {ControlForm::Value, "L Breath Control ", CATEGORY_OTHER_CONTROLLERS};
    case 36:
      return {ControlForm::Value, "L Foot Pedal ", CATEGORY_FOOT_PEDAL};
    case 37:
      return {ControlForm::Value, "L Portamento ", CATEGORY_OTHER_CONTROLLERS};
    case 38:
      return {ControlForm::Value, "L Data Entry ", CATEGORY_OTHER_CONTROLLERS};
    case 39:
      return {ControlForm::Value, "L Volume Pedal  ", CATEGORY_VOLUME_PEDAL};
    case 64:
      return {ControlForm::Switch, "Sustain Pedal ", CATEGORY_SUSTAIN_PEDAL};
    case 65:
      return {ControlForm::Switch, "Portamento ", CATEGORY_OTHER_CONTROLLERS};
    case 66:
      return {ControlForm::Switch, "Sostenuto Ped ", CATEGORY_SOSTENUTO_PEDAL};
    case 67:
      return {ControlForm::Switch, "Soft Pedal ", CATEGORY_OTHER_CONTROLLERS};
    case 70:
      return {ControlForm::Selection, "Patch Select ", CATEGORY_PATCH_SELECT};
    case 71:
      return {ControlForm::Value, "Timbre       ", CATEGORY_TIMBRE};
    case 72:
      return {ControlForm::Value, "Release      ", CATEGORY_RELEASE};
    case 96:
      return {ControlForm::Fixed, "Data Entry +1", CATEGORY_OTHER_CONTROLLERS};
    case 97:
      return {ControlForm::Fixed, "Data Entry -1", CATEGORY_OTHER_CONTROLLERS};
    default:
      break;
  }
  if (c == 32 || c == 35 || (c >= 40 && c <= 63))
    return {ControlForm::Numbered, "L Controlr # ", CATEGORY_OTHER_CONTROLLERS};
  return {ControlForm::Generic, "Controller # ", CATEGORY_OTHER_CONTROLLERS};
}

// Every controller's row, its label padded to a fixed piece: looked up and
// copied without a branch or a length of its own, once per controller message.
inline constexpr int LABEL_PIECE = 20;
struct ControllerEntry {
  ControlForm form;
  uint8_t label_length;
  char label[LABEL_PIECE];
};
struct ControllerTable {
  ControllerEntry rows[256] = {};  // a data byte past a chunk's end may have its top bit set
  constexpr ControllerTable() {
    for (int c = 0; c < 256; ++c) {
      const ControllerRow row = controller_row(static_cast<uint8_t>(c));
      ControllerEntry& entry = rows[c];
      entry.form = row.form;
      entry.label_length = static_cast<uint8_t>(row.label.size());
      for (size_t k = 0; k < row.label.size(); ++k) entry.label[k] = row.label[k];
    }
  }
};
inline constexpr ControllerTable CONTROLLERS;
// Every controller's category apart, a byte each: the scans count controllers without their words.
struct ControllerCategories {
  uint8_t of[256] = {};
  constexpr ControllerCategories() {
    for (int c = 0; c < 256; ++c) of[c] = controller_row(static_cast<uint8_t>(c)).category;
  }
};
inline constexpr ControllerCategories CONTROLLER_CATEGORIES;

// The name of every note 0 to 127, pitch and octave, padded to 3 characters:
// made once, as a note is named on every note line.
struct NoteNames {
  char chars[128][4] = {};
  uint8_t lengths[128] = {};
  constexpr NoteNames() {
    constexpr const char* PITCHES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (int note = 0; note < 128; ++note) {
      int n = 0;
      for (const char* c = PITCHES[note % 12]; *c != 0; ++c) chars[note][n++] = *c;
      int octave = note / 12 - 1;
      if (octave < 0) {
        chars[note][n++] = '-';
        octave = -octave;
      }
      chars[note][n++] = static_cast<char>('0' + octave);
      if (n == 2) chars[note][n++] = ' ';
      lengths[note] = static_cast<uint8_t>(n);
    }
  }
};
inline constexpr NoteNames NOTE_NAMES;

// Drum notes of the two maps, as bit sets over the note numbers 0 to 127.
struct NoteSet {
  uint64_t bits[2] = {};
  constexpr NoteSet(std::initializer_list<int> ranges) {
    // Pairs of first and last note.
    const int* r = ranges.begin();
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
      for (int n = r[i]; n <= r[i + 1]; ++n) bits[n / 64] |= uint64_t{1} << (n % 64);
  }
  constexpr bool holds(uint8_t n) const { return ((bits[(n / 64) & 1] >> (n % 64)) & (n < 128 ? 1u : 0u)) != 0; }
};

inline constexpr NoteSet ROLAND_DRUM_NOTES = {35, 43, 45, 51, 53, 54, 56, 56, 58, 58, 62, 69,
                                              75, 75, 77, 77, 83, 83, 86, 86, 92, 92, 94, 94};
inline constexpr NoteSet YAMAHA_DRUM_NOTES = {40, 43, 45, 45, 47, 60, 62, 63, 67, 75, 77, 77};

// Both sets' verdicts on every byte a note may be, as bits: one load per note.
inline constexpr uint8_t ROLAND_FIT = 1;
inline constexpr uint8_t YAMAHA_FIT = 2;
struct DrumFits {
  uint8_t of[256] = {};
  constexpr DrumFits() {
    for (int n = 0; n < 256; ++n) {
      const auto note = static_cast<uint8_t>(n);
      of[n] = static_cast<uint8_t>((ROLAND_DRUM_NOTES.holds(note) ? ROLAND_FIT : 0) |
                                   (YAMAHA_DRUM_NOTES.holds(note) ? YAMAHA_FIT : 0));
    }
  }
};
inline constexpr DrumFits DRUM_FITS;

// The drum fits after a note: each map fits while every note is one of its drums.
// Without a branch: notes come in any order, and a guess would often be wrong.
[[gnu::always_inline]] inline void fit_drums(bool& roland_fit, bool& yamaha_fit, uint8_t note) {
  const uint8_t fit = DRUM_FITS.of[note];
  roland_fit = roland_fit & ((fit & ROLAND_FIT) != 0);
  yamaha_fit = yamaha_fit & ((fit & YAMAHA_FIT) != 0);
}

// The counts kept in the records, as the listing and the scans' single events add to them.
struct RecordsCounts {
  SmfRecords& file;

  void use(uint8_t category) { file.results.category_used[category] = true; }
  bool allowed(uint8_t category) const { return category_allowed(file.filters, category); }
  void add_event() { file.track.event_counter = wrapping_add(file.track.event_counter, 1); }
  void add_note() { file.track.note_counter = wrapping_add(file.track.note_counter, 1); }
  void fit_drums_to(uint8_t note) { fit_drums(file.track.roland_fit, file.track.yamaha_fit, note); }
  // The track's first program, and in a Type 0 file its channel's.
  void take_program(uint8_t status, uint8_t program) {
    if (file.track.first_program == NO_PROGRAM) file.track.first_program = program;
    TrackSummary& slot = file.summary.slots[status & 0x0F];
    if (file.header.format == 0 && slot.program == NO_PROGRAM) slot.program = program;
  }
};

// The track's counts held in locals over a run of events read in one go, and
// put into the records at the run's end: no store to the records reaches them
// in between, so they stay in registers. Categories used and programs go to
// the records as they come.
struct LocalCounts {
  RecordsCounts records;
  int32_t notes;
  int32_t events;
  uint8_t drum_fits;            // ROLAND_FIT and YAMAHA_FIT while each map fits
  uint32_t allowed_categories;  // bit k: the filter of category k lets it through

  explicit LocalCounts(SmfRecords& file)
      : records{file},
        notes(file.track.note_counter),
        events(file.track.event_counter),
        drum_fits(
            static_cast<uint8_t>((file.track.roland_fit ? ROLAND_FIT : 0) | (file.track.yamaha_fit ? YAMAHA_FIT : 0))),
        allowed_categories(0) {
    for (uint8_t k = 1; k <= CATEGORY_COUNT; ++k)
      if (category_allowed(file.filters, k)) allowed_categories |= 1u << k;
  }
  void put_back() const {
    TrackAccumulators& track = records.file.track;
    track.note_counter = notes;
    track.event_counter = events;
    track.roland_fit = (drum_fits & ROLAND_FIT) != 0;
    track.yamaha_fit = (drum_fits & YAMAHA_FIT) != 0;
  }

  void use(uint8_t category) { records.use(category); }
  bool allowed(uint8_t category) const { return ((allowed_categories >> category) & 1u) != 0; }
  void add_event() { events = wrapping_add(events, 1); }
  void add_note() { notes = wrapping_add(notes, 1); }
  // Both fits in one byte: one AND with the note's verdicts.
  void fit_drums_to(uint8_t note) { drum_fits &= DRUM_FITS.of[note]; }
  void take_program(uint8_t status, uint8_t program) { records.take_program(status, program); }
};

// An event of a category, counted when its filter lets it through.
template <class Counts>
[[gnu::always_inline]] inline void count_event(Counts& counts, uint8_t category) {
  if (counts.allowed(category)) counts.add_event();
}

// Where a description's words go: a text, or nowhere when the scans only
// count. Both run the same code, so the counts are those of the listing.
struct NoWords {
  int length = 0;
  NoWords& add(std::string_view) { return *this; }
  NoWords& add(const Text&) { return *this; }
  NoWords& add_number(int64_t, int = 0) { return *this; }
  template <size_t N>
  NoWords& add_piece(const char (&)[N], int) {
    return *this;
  }
};

template <class Words, size_t N>
[[gnu::always_inline]] inline void add_channel_header(Words& t, const char (&label)[N], uint8_t status) {
  t.add(label).add_number((status & 0x0F) + 1, 2).add("  ");
}

// Adds the header word of a message, by status; b is the byte after the delta time.
template <class Words>
[[gnu::always_inline]] inline void add_message_header(Words& t, uint8_t s, uint8_t b) {
  if (s >= 0x80 && s <= 0x9F) {
    if (b != s) {
      t.add("Note:           ");
    } else {
      add_channel_header(t, s <= 0x8F ? "Note Off: Ch" : "Note On:  Ch", s);
    }
    return;
  }
  if (s >= 0xA0 && s <= 0xAF) {
    t.add("KeyPress  ");
  } else if (s >= 0xB0 && s <= 0xBF) {
    t.add("           ");
  } else if (s >= 0xC0 && s <= 0xCF) {
    add_channel_header(t, "Prog Chng Ch", s);
  } else if (s >= 0xD0 && s <= 0xDF) {
    t.add("ChanPress ");
  } else if (s >= 0xE0 && s <= 0xEF) {
    t.add("PitchWheel ");
  } else {
    switch (s) {
      case 0xF2:
        t.add("SongPosPtr ");
        break;
      case 0xF3:
        t.add("SongSelect ");
        break;
      case 0xF6:
        t.add("TuneRequest");
        break;
      case 0xF8:
        t.add("TimingClock");
        break;
      case 0xFA:
        t.add("Start      ");
        break;
      case 0xFB:
        t.add("Continue   ");
        break;
      case 0xFC:
        t.add("Stop       ");
        break;
      case 0xFE:
        t.add("ActiveSense");
        break;
      default:
        break;
    }
  }
}

template <class Words>
[[gnu::always_inline]] inline void add_note_name(EventEffects& effects, Words& t, uint8_t note) {
  // Outside the 88 keys of a piano, A0 to C8.
  if (note < 21 || note > 108) effects.beep();
  if (note > 127) {
    t.add(hex_byte(note)).add("h");
    return;
  }
  t.add_piece(NOTE_NAMES.chars[note], NOTE_NAMES.lengths[note]);
}

// Marks the controller's category used; returns whether its filter lets it through.
template <class Counts, class Words>
[[gnu::always_inline]] inline bool add_controller(Counts& counts, Words& text, uint8_t controller, uint8_t value) {
  const uint8_t category = CONTROLLER_CATEGORIES.of[controller];
  counts.use(category);
  const bool allowed = counts.allowed(category);

  const ControllerEntry& row = CONTROLLERS.rows[controller];
  text.add_piece(row.label, row.label_length);
  switch (row.form) {
    case ControlForm::Generic:
    case ControlForm::Numbered:
      text.add_number(controller, 3).add("  ").add_number(value, 3);
      break;
    case ControlForm::Value:
      text.add_number(value, 3);
      break;
    case ControlForm::Switch:
      text.add(value == 0 ? "OFF" : "ON ");
      break;
    case ControlForm::Selection:
      switch (value) {
        case 0:
          text.add("OO (None) ");
          break;
        case 32:
          text.add("O* (Right)");
          break;
        case 64:
          text.add("*O (Left) ");
          break;
        case 127:
          text.add("** (Both) ");
          break;
        default:
          text.add_number(value, 3);
          break;
      }
      break;
    case ControlForm::Fixed:
      break;
  }
  return allowed;
}

// The words and counts of a channel message whose data bytes are read into
// the event (CurrentEvent, or a scan's copy of its fields); first_byte is the
// byte after its delta time.
template <class Counts, class Event, class Words>
[[gnu::always_inline]] inline void channel_message_of_data(Counts& counts, EventEffects& effects, Event& e,
                                                           uint8_t first_byte, Words& text) {
  const uint8_t s = e.status;
  const uint8_t b = first_byte;
  const bool controller = s >= 0xB0 && s <= 0xBF;
  if (controller) text.add("CH ").add_number((s & 0x0F) + 1, 2);
  add_message_header(text, s, b);

  if (s >= 0x80 && s <= 0xAF) {
    if (s <= 0x9F) {
      e.last_note = e.data1;
      if (s >= 0x90 && e.data2 > 0) counts.add_note();
      counts.fit_drums_to(e.data1);
    } else {
      counts.use(CATEGORY_KEY_PRESSURE);
      count_event(counts, CATEGORY_KEY_PRESSURE);
    }
    add_note_name(effects, text, e.data1);
    text.add(" Vel:").add_number(e.data2, 4);
  } else if (controller) {
    if (add_controller(counts, text, e.data1, e.data2)) counts.add_event();
  } else if (s >= 0xC0 && s <= 0xCF) {
    counts.use(CATEGORY_PROGRAM_CHANGE);
    text.add_number(e.data1, 4);
    counts.take_program(s, e.data1);
    count_event(counts, CATEGORY_PROGRAM_CHANGE);
  } else if ((s >= 0xD0 && s <= 0xDF) || s == 0xF3) {
    if (s != 0xF3) counts.use(CATEGORY_CHANNEL_PRESSURE);
    text.add_number(e.data1, 4);
    count_event(counts, CATEGORY_CHANNEL_PRESSURE);
  } else if ((s >= 0xE0 && s <= 0xEF) || s == 0xF2) {
    if (s != 0xF2) counts.use(CATEGORY_PITCH_BEND);
    text.add_number(e.data1, 4).add(" ").add_number(e.data2, 4);
    count_event(counts, CATEGORY_PITCH_BEND);
  }
}
