// The file job: summarise a file and list every event on the screen or the
// printer, or hand the file to its conversion.
#include "listing/file_job.h"

#include "analysis/scans.h"
#include "convert/conversions.h"
#include "describe/printed_listing.h"
#include "listing/listing_sink.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr int16_t SCREEN_PAUSE_AFTER = 20;
constexpr int16_t LINES_AFTER_NO_PAUSE = 12;

// After each event line on the screen: a pause once the screen is full,
// which shows the lines still in the room first.
void after_screen_event_line(Program& p, SinkOutput& out, LineRoom& room) {
  uint8_t key = p.toolkit.last_key;
  p.listing.listing_line_count = static_cast<int16_t>(p.listing.listing_line_count + 1);
  if (p.listing.listing_line_count > SCREEN_PAUSE_AFTER && key != KEY_ESC && key != 'N') {
    p.listing.listing_line_count = 0;
    hand_back_lines(out, room);
    get_key(p.screen);
  }
}

void list_track_to_screen(Program& p, ScanRecords& records, DescribeContext& ctx, SinkOutput& out, int32_t t) {
  set_colour(p.screen, 11);
  p.listing.listing_line_count = static_cast<int16_t>(p.listing.listing_line_count + 2);
  begin_listed_track(records, out, t);
  auto goes_on = [&] { return p.toolkit.last_key != KEY_ESC && listed_track_goes_on(records); };
  if (goes_on()) {
    // The event lines' colour, once: nothing in the loop changes it, a pause's key included.
    set_colour(p.screen, 10);
    LineRoom room;
    do {
      write_event_line(ctx, out, room);
      after_screen_event_line(p, out, room);
      // After N the rest of the track goes by without a pause or a look at the keys.
      if (p.toolkit.last_key == 'N') {
        list_rest_of_track(ctx, out, room, nullptr);
        break;
      }
    } while (goes_on());
    hand_back_lines(out, room);
  }
  if (p.toolkit.last_key == 'N') {
    p.toolkit.last_key = KEY_BLANK;
    p.listing.listing_line_count = LINES_AFTER_NO_PAUSE;
  }
  end_listed_track(records, out, t, false);
}

void ask_listing_to_printer(Program& p) {
  write_line(p.screen);
  write(p.screen, " Send Listing to Printer? ");
  ask_yes_no_default(p.screen, 'N');
  write_line(p.screen);
  p.listing.printer_flag = p.toolkit.last_key == 'Y';
}

}  // namespace

void run_file_job(Program& p) {
  p.results.measure_count = 0;
  if (p.shell.menu_state == 3) {
    if (p.header.format == 0) {
      convert_to_type1(p);
    } else {
      convert_to_type0(p);
    }
    p.listing.listing_line_count = 0;
    return;
  }

  p.input.block_size = INPUT_BLOCK_LARGE;
  if (p.header.format == 0) {
    scan_type0(p);
  } else {
    scan_type1(p);
    // Track 1 of a Type 1 file, normally the tempo track, is not shown; a Type 2 file is shown alike.
    show_track_table(p, 2);
  }
  show_status(p.screen, "List Standard Midi File Sequences");
  p.walk.next_chunk_position = p.header.first_chunk_position;

  ask_listing_to_printer(p);
  if (p.toolkit.last_key == KEY_ESC) {
    p.listing.listing_line_count = 0;
    p.toolkit.last_key = KEY_BLANK;
    return;
  }
  p.toolkit.last_key = KEY_BLANK;
  if (p.listing.printer_flag) {
    list_to_printer(p);
    p.listing.listing_line_count = 0;
    return;
  }
  list_to_screen(p);
}

void list_to_screen(Program& p) {
  write_line(p.screen);
  write_line(p.screen, listing_header(p.selection.selected_name, p.header));
  p.listing.listing_line_count = 4;
  ScanRecords records = scan_records(p);
  DescribeContext ctx = describe_context(records);
  SinkOutput out(p, Sink::Screen);
  int32_t tracks = tracks_to_walk(p.header);
  for (int32_t t = 1; t <= tracks && p.toolkit.last_key != KEY_ESC; ++t) list_track_to_screen(p, records, ctx, out, t);
  if (p.header.track_count > LAST_TRACK_SLOT && p.toolkit.last_key != KEY_ESC) {
    out.write(TRACKS_BEYOND_SLOTS_TEXT);
    out.line_end();
  }
  p.toolkit.last_key = KEY_BLANK;
}

void list_to_printer(Program& p) {
  if (!p.printer.is_open()) check_io(p.printer.open(), "opening the printer");
  p.listing.listing_line_count = 3;
  ScanRecords records = scan_records(p);
  SinkOutput out(p, Sink::Printer);
  write_listing_of_scanned_file(records, p.selection.selected_name, out);
  // A spooler or a file being watched gets each listing when it is complete.
  check_io(p.printer.flush(), "writing to the printer");
  p.toolkit.last_key = KEY_BLANK;
}
