// The file job: summarise a file and list every event on the screen or the
// printer, or hand the file to its conversion.
#include "listing/file_job.h"

#include "listing/conversions.h"
#include "listing/listing_sink.h"
#include "printout/printed_listing.h"
#include "program/program.h"
#include "screens/scans.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

void ask_listing_to_printer(Program& p) {
  write_line(p.screen);
  write(p.screen, " Send Listing to Printer? ");
  ask_yes_no_default(p.screen, 'N');
  write_line(p.screen);
  p.listing.printer_flag = p.toolkit.last_key == 'Y';
}

}  // namespace

void run_file_job(Program& p) {
  if (p.shell.menu_state == 3) {
    if (p.file.header.format == 0) {
      convert_to_type1(p);
    } else {
      convert_to_type0(p);
    }
    p.listing.listing_line_count = 0;
    return;
  }

  if (p.file.header.format == 0) {
    scan_type0(p, ScanFor::Listing);
  } else {
    scan_type1(p, ScanFor::Listing);
    // Track 1 of a Type 1 file, normally the tempo track, is not shown; a Type 2 file is shown alike.
    show_track_table(p, 2);
  }
  show_status(p.screen, "List Standard Midi File Sequences");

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
  write_line(p.screen, listing_header(p.selection.selected_name, p.file.header));
  p.listing.listing_line_count = 4;
  ScreenListingOutput out(p);
  list_tracks(p.file, out, false);
  p.toolkit.last_key = KEY_BLANK;
}

void list_to_printer(Program& p) {
  if (!p.printer.is_open()) check_io(p.printer.open(), "opening the printer");
  p.listing.listing_line_count = 3;
  PrinterPieces pieces(p);
  CharsetDecoder code_page_437;
  TextListingOutput out(pieces, code_page_437, p.printer.raw());
  p.file.list(p.selection.selected_name, out);
  out.finish();
  // A spooler or a file being watched gets each listing when it is complete.
  check_io(p.printer.flush(), "writing to the printer");
  p.toolkit.last_key = KEY_BLANK;
}
