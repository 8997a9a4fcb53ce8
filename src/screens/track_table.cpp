// The track table: one row per track in two columns of 18, then the file's
// name, resolution, format and track count.
#include "program/program.h"
#include "screens/scans.h"
#include "smf/timing.h"

namespace {

// Draws the scanned track summaries as a table, with the file's details below the last row on the
// right half. show_track_table walks the tracks by number, which is also their slot index, and
// write_track_row prints each one. Column and row offset carry the position through the loop, and
// the lines after it build on the offset the loop leaves.
constexpr int TRACKS_PER_COLUMN = 18;
constexpr const char* TRACK_TABLE_HEADING = "Tk Ch Notes Prog Description";

void write_track_row(Program& p, int32_t t, int column, int row) {
  const TrackSummary& slot = p.file.summary.slots[t];
  set_colour(p.screen, 11);
  go_to(p.screen, column, row);
  write_number(p.screen, t, 2);
  set_colour(p.screen, 10);
  // Dims the rest of the row, after the track number, for a track with neither notes nor events.
  if (slot.notes == 0 && slot.events == 0) console_dim(p.console);
  write_number(p.screen, slot.channel + 1, 3);
  write_number(p.screen, slot.notes, 6);
  if (slot.program == NO_PROGRAM) {
    // Four characters, as wide as the program number, so the descriptions stay aligned.
    write(p.screen, "  --");
  } else {
    write_number(p.screen, slot.program, 4);
  }
  write(p.screen, "  ");
  console_write_glyphs(p.console, slot.description.view());
}

}  // namespace

void show_track_table(Program& p, int32_t first_track) {
  clear_window(p.screen);
  go_to(p.screen, 2, 2);
  // Limits just the rows; the track count printed at the end is still the header's.
  int32_t shown = p.file.header.track_count > TRACK_TABLE_LIMIT ? TRACK_TABLE_LIMIT : p.file.header.track_count;

  set_colour(p.screen, 11);
  write(p.screen, TRACK_TABLE_HEADING);
  goto_column(p.screen, 41);
  if (shown > TRACKS_PER_COLUMN) write(p.screen, TRACK_TABLE_HEADING);

  int column = 2;
  int32_t row_offset = 1;
  for (int32_t t = first_track < 1 ? 1 : first_track; t <= shown; ++t) {
    write_track_row(p, t, column, static_cast<int>(t + row_offset));
    if (t == TRACKS_PER_COLUMN) {
      column = 41;
      // Takes track 19 to row 19 - 16 = 3, at the top of the right column.
      row_offset = -16;
    }
  }

  // The gap shrinks when the table is full: 20 tracks end on row 4 and the name goes on row 6,
  // while 36 end on row 20 and the name goes on row 21.
  row_offset += shown < TRACK_TABLE_LIMIT ? 2 : 1;
  set_colour(p.screen, 11);
  go_to(p.screen, 41, static_cast<int>(shown + row_offset));
  write(p.screen, p.selection.selected_name);
  // The half of the window has no room for an SMPTE division's words: its frame rate stands for them.
  const SmpteTiming smpte = smpte_timing(p.file.header.division);
  write(p.screen, "     Resolution: ");
  if (smpte.smpte) {
    write(p.screen, smpte.frames_per_second == DROP_FRAME_RATE
                        ? std::string("SMPTE 29.97 fps")
                        : "SMPTE " + std::to_string(smpte.frames_per_second) + " fps");
  } else {
    write(p.screen, division_text(p.file.header.division));
  }

  // Again one row less for a long table: with 36 tracks this line lands on row 22, with 20 on row
  // 8.
  row_offset += shown < 34 ? 2 : 1;
  set_colour(p.screen, 10);
  go_to(p.screen, 41, static_cast<int>(shown + row_offset));
  write(p.screen, "Midi File Type: ");
  write_number(p.screen, p.file.header.format);
  write_number(p.screen, p.file.header.track_count, 6);
  write(p.screen, " Tracks");

  // Leaves the cursor and colour set for whatever is written next.
  go_to(p.screen, 1, 21);
  set_colour(p.screen, 10);
}
