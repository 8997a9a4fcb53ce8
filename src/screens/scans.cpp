// The Type 0 and Type 1 scans on the screen: the waiting lines, the track
// headings and counts, and the channel summary; the reading is the file scan's.
#include "screens/scans.h"

#include "analysis/file_scan.h"
#include "analysis/track_scan.h"
#include "describe/channel_text.h"
#include "describe/meter.h"
#include "program/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"
#include "smf/timing.h"

namespace {

// The used categories are named in this order on both summaries.
constexpr int CATEGORY_ORDER[CATEGORY_COUNT] = {1, 2, 3, 9, 6, 16, 5, 4, 10, 11, 12, 13, 14, 15, 8, 7};

void write_tempo_line(Program& p) {
  write(p.screen, " Tempo: ");
  write_number(p.screen, p.file.results.first_tempo);
  if (is_smpte_division(p.file.header.division)) {
    // Frames count no measures: the file's length is told as a time.
    Text length;
    const auto end_tick = static_cast<int32_t>(file_timing(p.file.input, p.file.header).end_tick);
    add_smpte_position(length, p.file.meter, p.file.header.division, end_tick);
    write(p.screen, "    Length: ");
    write(p.screen, length);
  } else {
    write(p.screen, "    Measures: ");
    write_number(p.screen, p.file.results.measure_count);
  }
  write(p.screen, "    ");
  write_line(p.screen);
  write_line(p.screen);
}

}  // namespace

void write_category_name(Program& p, int category) {
  if (category_allowed(p.file.filters, category)) {
    console_brighten(p.console);
  } else {
    console_dim(p.console);
  }
  console_write(p.console, category_summary_name(category));
}

namespace {

void write_controllers_line(Program& p) {
  set_colour(p.screen, 11);
  write(p.screen, " Controllers: ");
  set_colour(p.screen, 10);
  for (int category : CATEGORY_ORDER)
    if (p.file.results.category_used[category]) write_category_name(p, category);
  set_colour(p.screen, 10);
  write_line(p.screen);
}

void write_header_values(Program& p) {
  // An SMPTE division's words take the room of the line's others, which the window would wrap.
  const bool smpte = is_smpte_division(p.file.header.division);
  write(p.screen, smpte ? "   Type: " : "   Standard Midi File Type: ");
  write_number(p.screen, p.file.header.format);
  write(p.screen, "    ");
  write_number(p.screen, p.file.header.track_count);
  write(p.screen, smpte ? " Tracks    " : " Tracks    Resolution: ");
  write(p.screen, division_text(p.file.header.division));
}

void write_channel_entry(Program& p, int slot_index, bool left_half) {
  const TrackSummary& slot = p.file.summary.slots[slot_index];
  if (slot.channel == NO_CHANNEL) {
    console_dim(p.console);
    write(p.screen, left_half ? " Chan xx    --" : "Chan xx    --");
  } else {
    console_brighten(p.console);
    write(p.screen, left_half ? " Chan " : "Chan ");
    write_number(p.screen, slot.channel + 1, 2);
    if (slot.program == NO_PROGRAM) {
      write(p.screen, "    --");
    } else {
      write_number(p.screen, slot.program, 6);
    }
  }
  write_number(p.screen, slot.notes, 8);
  write_number(p.screen, slot.events, 8);
}

void show_channel_summary(Program& p) {
  clear_window(p.screen);
  set_colour(p.screen, 11);
  go_to(p.screen, 2, 2);
  write(p.screen, p.selection.selected_name);
  set_colour(p.screen, 10);
  write_header_values(p);
  write_line(p.screen);
  p.listing.listing_line_count = 4;
  // Right below the track count it qualifies, on a row the conversion's prompts leave standing.
  if (p.file.header.track_count > 1) write(p.screen, TYPE0_TRACKS_BEYOND_FIRST_TEXT);
  write_line(p.screen);

  set_colour(p.screen, 11);
  write(p.screen, " Channel  Prog   Notes   Events");
  goto_column(p.screen, 40);
  write(p.screen, "Channel  Prog   Notes   Events");
  write_line(p.screen);
  set_colour(p.screen, 10);
  write_line(p.screen);
  for (int k = 0; k < 8; ++k) {
    write_channel_entry(p, k, true);
    goto_column(p.screen, 40);
    write_channel_entry(p, k + 8, false);
    write_line(p.screen);
  }

  set_colour(p.screen, 10);
  write_line(p.screen);
  set_colour(p.screen, 11);
  write_tempo_line(p);
  write_controllers_line(p);
}

// Tracks beyond the last summary slot are neither scanned nor listed.
void note_tracks_beyond_slots(Program& p) {
  if (p.file.header.track_count > LAST_TRACK_SLOT) write_line(p.screen, TRACKS_BEYOND_SLOTS_TEXT);
}

// The waiting lines both scans show first.
void show_scan_start(Program& p, const char* heading) {
  write_line(p.screen);
  write_line(p.screen, heading);
  show_status(p.screen, "Please wait - reading midi file . . . ");
}

// The track headings, and after each Type 1 track its note count.
class ScreenScanObserver final : public ScanObserver {
 public:
  explicit ScreenScanObserver(Program& p) : p_(p) {}
  void track_started(int32_t t) override {
    set_colour(p_.screen, 11);
    write(p_.screen, " Track # ");
    write_number(p_.screen, t);
    write_line(p_.screen);
    set_colour(p_.screen, 10);
  }
  void track_scanned(int32_t, const TrackSummary& slot) override {
    if (slot.notes < MIN_TRACK_NOTES) return;
    write(p_.screen, " NoteCount: ");
    write_number(p_.screen, slot.notes);
    if (slot.roland_fit) write(p_.screen, " ** Roland **");
    if (slot.yamaha_fit) write(p_.screen, " ** Yamaha **");
    write_line(p_.screen);
  }

 private:
  Program& p_;
};

// The scan of the open file, shown: for its summary and listing, or for its conversion.
void run_scan(Program& p, ScanFor purpose, ScanObserver& observer) {
  if (purpose == ScanFor::Conversion) {
    p.file.scan_for_conversion(&observer);
  } else {
    p.file.scan(&observer);
  }
}

}  // namespace

void scan_type0(Program& p, ScanFor purpose) {
  show_scan_start(p, " Please wait - reading midi file . . . ");
  p.toolkit.last_key = KEY_BLANK;
  ScreenScanObserver observer(p);
  run_scan(p, purpose, observer);
  show_channel_summary(p);
}

void scan_type1(Program& p, ScanFor purpose) {
  show_scan_start(p, " Please wait - reading tracks . . . ");
  p.toolkit.last_key = KEY_BLANK;
  ScreenScanObserver observer(p);
  run_scan(p, purpose, observer);
  note_tracks_beyond_slots(p);

  write_line(p.screen);
  set_colour(p.screen, 11);
  write_tempo_line(p);
  write_controllers_line(p);
}
