#include "describe/channel_text.h"

#include <initializer_list>

#include "console/toolkit.h"
#include "setup/filters.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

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
  const char* label;
  uint8_t category;
};

ControllerRow controller_row(uint8_t c) {
  switch (c) {
    case 1: return {ControlForm::Value, "Mod Wheel    ", 5};
    case 2: return {ControlForm::Value, "Breath Control ", 7};
    case 4: return {ControlForm::Value, "Foot Pedal ", 10};
    case 5: return {ControlForm::Value, "Portamento ", 7};
    case 6: return {ControlForm::Value, "Data Entry ", 7};
    case 7: return {ControlForm::Value, "Volume Pedal ", 2};
    case 10: return {ControlForm::Value, "Panning      ", 14};
    case 33: return {ControlForm::Value, "L Mod Wheel ", 5};
    case 34: return {ControlForm::Value, "L Breath Control ", 7};
    case 36: return {ControlForm::Value, "L Foot Pedal ", 10};
    case 37: return {ControlForm::Value, "L Portamento ", 7};
    case 38: return {ControlForm::Value, "L Data Entry ", 7};
    case 39: return {ControlForm::Value, "L Volume Pedal  ", 2};
    case 64: return {ControlForm::Switch, "Sustain Pedal ", 3};
    case 65: return {ControlForm::Switch, "Portamento ", 7};
    case 66: return {ControlForm::Switch, "Sostenuto Ped ", 4};
    case 67: return {ControlForm::Switch, "Soft Pedal ", 7};
    case 70: return {ControlForm::Selection, "Patch Select ", 15};
    case 71: return {ControlForm::Value, "Timbre       ", 11};
    case 72: return {ControlForm::Value, "Release      ", 12};
    case 96: return {ControlForm::Fixed, "Data Entry +1", 7};
    case 97: return {ControlForm::Fixed, "Data Entry -1", 7};
    default: break;
  }
  if (c == 32 || c == 35 || (c >= 40 && c <= 63)) return {ControlForm::Numbered, "L Controlr # ", 7};
  return {ControlForm::Generic, "Controller # ", 7};
}

const char* const CATEGORY_NAMES[CATEGORY_COUNT + 1] = {
    "",          "ProgChng  ", "VolPed  ", "SusPed  ",  "SostPed  ", "ModWhl  ",  "ChanPres  ",
    "Others  ",  "ExtCtrlr  ", "PtchBend  ", "FootPed  ", "Timbre  ", "Release  ", "MixVol  ",
    "MixPan  ",  "PtchSel  ",  "KeyPres  "};

const char* const PITCH_NAMES[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};

// Drum notes of the two maps, as bit sets over the note numbers 0 to 127.
struct NoteSet {
  uint64_t bits[2] = {};
  constexpr NoteSet(std::initializer_list<int> ranges) {
    // Pairs of first and last note.
    const int* r = ranges.begin();
    for (size_t i = 0; i + 1 < ranges.size(); i += 2)
      for (int n = r[i]; n <= r[i + 1]; ++n) bits[n / 64] |= uint64_t{1} << (n % 64);
  }
  constexpr bool holds(uint8_t n) const { return n < 128 && ((bits[n / 64] >> (n % 64)) & 1u) != 0; }
};

constexpr NoteSet ROLAND_DRUM_NOTES = {35, 43, 45, 51, 53, 54, 56, 56, 58, 58, 62, 69,
                                       75, 75, 77, 77, 83, 83, 86, 86, 92, 92, 94, 94};
constexpr NoteSet YAMAHA_DRUM_NOTES = {40, 43, 45, 45, 47, 60, 62, 63, 67, 75, 77, 77};

void count_event(Program& p, int category) {
  if (category_allowed(p, category)) p.track.event_counter = wrapping_add(p.track.event_counter, 1);
}

// Where a description's words go: a text, or nowhere when the scans only
// count. Both run the same code, so the counts are those of the listing.
struct NoWords {
  int length = 0;
  NoWords& add(std::string_view) { return *this; }
  NoWords& add(const Text&) { return *this; }
  NoWords& add_number(int64_t, int = 0) { return *this; }
};

template <class Words>
void add_channel_header(Words& t, const char* label, uint8_t status) {
  t.add(label).add_number((status & 0x0F) + 1, 2).add("  ");
}

// Adds the header word of a message, by status; b is the byte after the delta time.
template <class Words>
void add_message_header(Words& t, uint8_t s, uint8_t b) {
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
      case 0xF2: t.add("SongPosPtr "); break;
      case 0xF3: t.add("SongSelect "); break;
      case 0xF6: t.add("TuneRequest"); break;
      case 0xF8: t.add("TimingClock"); break;
      case 0xFA: t.add("Start      "); break;
      case 0xFB: t.add("Continue   "); break;
      case 0xFC: t.add("Stop       "); break;
      case 0xFE: t.add("ActiveSense"); break;
      default: break;
    }
  }
}

template <class Words>
void add_note_name(Program& p, Words& t, uint8_t note) {
  // Outside the 88 keys of a piano, A0 to C8.
  if (note < 21 || note > 108) beep(p.screen);
  if (note > 127) {
    t.add(hex_byte(note)).add("h");
    return;
  }
  int start = t.length;
  t.add(PITCH_NAMES[note % 12]).add_number(note / 12 - 1);
  if (t.length - start == 2) t.add(" ");
}

template <class Words>
void add_controller(Program& p, Words& text, uint8_t controller, uint8_t value) {
  ControllerRow row = controller_row(controller);
  p.results.category_used[row.category] = true;
  p.describe.controller_allowed = category_allowed(p, row.category);

  text.add(row.label);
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
        case 0: text.add("OO (None) "); break;
        case 32: text.add("O* (Right)"); break;
        case 64: text.add("*O (Left) "); break;
        case 127: text.add("** (Both) "); break;
        default: text.add_number(value, 3); break;
      }
      break;
    case ControlForm::Fixed:
      break;
  }
}

template <class Words>
void channel_message(Program& p, uint8_t first_byte, Words& text) {
  CurrentEvent& e = p.event;
  const uint8_t s = e.status;
  const uint8_t b = first_byte;
  const bool controller = s >= 0xB0 && s <= 0xBF;
  if (controller) text.add("CH ").add_number((s & 0x0F) + 1, 2);
  add_message_header(text, s, b);

  read_channel_data(p.input, e, b);

  if (s >= 0x80 && s <= 0xAF) {
    if (s <= 0x9F) {
      e.last_note = e.data1;
      if (s >= 0x90 && e.data2 > 0) p.track.note_counter = wrapping_add(p.track.note_counter, 1);
      update_drum_fit(p, e.data1);
    } else {
      p.results.category_used[16] = true;
      count_event(p, 16);
    }
    add_note_name(p, text, e.data1);
    text.add(" Vel:").add_number(e.data2, 4);
  } else if (controller) {
    p.describe.controller_allowed = false;
    add_controller(p, text, e.data1, e.data2);
    if (p.describe.controller_allowed) p.track.event_counter = wrapping_add(p.track.event_counter, 1);
  } else if (s >= 0xC0 && s <= 0xCF) {
    p.results.category_used[1] = true;
    text.add_number(e.data1, 4);
    if (p.track.first_program == NONE) p.track.first_program = e.data1;
    TrackSummary& slot = p.summary.slots[s & 0x0F];
    if (p.header.format == 0 && slot.program == NONE) slot.program = e.data1;
    count_event(p, 1);
  } else if ((s >= 0xD0 && s <= 0xDF) || s == 0xF3) {
    if (s != 0xF3) p.results.category_used[6] = true;
    text.add_number(e.data1, 4);
    count_event(p, 6);
  } else if ((s >= 0xE0 && s <= 0xEF) || s == 0xF2) {
    if (s != 0xF2) p.results.category_used[9] = true;
    text.add_number(e.data1, 4).add(" ").add_number(e.data2, 4);
    count_event(p, 9);
  }
}

}  // namespace

Text describe_channel_message(Program& p, uint8_t first_byte) {
  Text text;
  channel_message(p, first_byte, text);
  return text;
}

void account_channel_message(Program& p, uint8_t first_byte) {
  NoWords none;
  channel_message(p, first_byte, none);
}

Text describe_controller(Program& p, uint8_t controller, uint8_t value) {
  Text text;
  add_controller(p, text, controller, value);
  return text;
}

void account_controller(Program& p, uint8_t controller, uint8_t value) {
  NoWords none;
  add_controller(p, none, controller, value);
}

Text note_name(Program& p, uint8_t note) {
  Text text;
  add_note_name(p, text, note);
  return text;
}

void update_drum_fit(Program& p, uint8_t note) {
  if (!ROLAND_DRUM_NOTES.holds(note)) p.track.roland_fit = false;
  if (!YAMAHA_DRUM_NOTES.holds(note)) p.track.yamaha_fit = false;
}

void write_category_name(Program& p, int category) {
  if (category_allowed(p, category)) {
    console_brighten(p.console);
  } else {
    console_dim(p.console);
  }
  console_write(p.console, category_summary_name(category));
}

const char* category_summary_name(int category) {
  if (category < 1 || category > CATEGORY_COUNT) return "";
  return CATEGORY_NAMES[category];
}
