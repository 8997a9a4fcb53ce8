// The listing of every event, track by track, as the printer gets it, and the
// pieces of it the screen's listing shares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "analysis/file_scan.h"
#include "base/text.h"
#include "describe/describe_context.h"
#include "describe/line_words.h"

// Room an output lends for lines of the listing's own words: from at up to limit.
struct LineRoom {
  char* at = nullptr;
  char* limit = nullptr;
};

// Where a listing goes. Texts are code page 437 codes, a file's own bytes
// included; line ends and the closing form feed come as calls of their own.
class ListingOutput {
 public:
  virtual void write(std::string_view text) = 0;
  virtual void line_end() = 0;
  virtual void form_feed() = 0;
  // Where an output takes its bytes as they are, it may lend room for lines
  // of the listing's own words (printable ASCII alone) in place: at least
  // LINE_WORDS_ROOM bytes, or none (the default) to take the lines through
  // write and line_end. The lines are written there one after the other, each
  // with its line feed, for as long as LINE_WORDS_ROOM bytes are left, and
  // plain_lines_written takes them, up to end, before anything else is
  // written or asked.
  virtual LineRoom plain_lines_room() { return {}; }
  virtual void plain_lines_written(const char* end) { static_cast<void>(end); }
  // Such lines written elsewhere, whole, each with its line feed: an output
  // that lends room takes them; by default a room at a time.
  virtual void plain_lines(std::string_view lines);
  // Asked now and then during a listing, never per event: true ends it (Esc on the screen program).
  virtual bool stop_requested() { return false; }

 protected:
  ~ListingOutput() = default;
};

// A listing asks whether to stop after this many event lines.
constexpr int32_t STOP_CHECK_EVENTS = 1024;

// The header line: " NAME   Standard Midi File Type: ...", without its line end.
Text listing_header(const Text& file_name, const SmfHeader& header);
// Track t from its chunk header on: the event state and the clock start
// afresh (the meter table with track 1), and its heading lines are written.
void begin_listed_track(ScanRecords& records, ListingOutput& out, int32_t t);
// Whether the track being listed has another event: it is listed to its End
// of Track, which a broken last track may lack, so the end of the file's data
// ends it as well.
bool listed_track_goes_on(const ScanRecords& records);
// Reads the next event and writes its line, position and words, and the line
// end. A channel message's line goes into the room the output lends, which is
// kept for the lines after it; any other line gives it back first. The caller
// gives it back with hand_back_lines before it writes or asks anything else.
void write_event_line(DescribeContext& ctx, ListingOutput& out, LineRoom& room);
void hand_back_lines(ListingOutput& out, LineRoom& room);

// Lists the rest of a track, from the stream's position to its end, as
// write_event_line does for each event in turn. With events_before_check,
// the output is asked for a stop every STOP_CHECK_EVENTS event lines, counted
// on from track to track by it; true when it asked for one, after the line at
// which it was asked. Without it, it is never asked. The room is lent and
// handed back as write_event_line lends it.
bool list_rest_of_track(DescribeContext& ctx, ListingOutput& out, LineRoom& room, int32_t* events_before_check);
// The track's measures and its "Track Bars" line (after a blank line when
// blank_line_first); the walk moves on to the next chunk.
void end_listed_track(ScanRecords& records, ListingOutput& out, int32_t t, bool blank_line_first);

// The printed listing of a file the scan has read: the header line, every
// track, the closing form feed.
void write_listing_of_scanned_file(ScanRecords& records, const Text& file_name, ListingOutput& out);
// For a file just opened (stream_open_smf) and given its defaults
// (set_file_defaults): its scan, then its printed listing. file_name is the
// name the header line shows, such as "SONG".
void write_printed_listing(ScanRecords& records, const Text& file_name, ListingOutput& out);
