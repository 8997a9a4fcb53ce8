#include "printout/printed_listing.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "analysis/track_scan.h"
#include "base/wrapping.h"
#include "describe/listing_line.h"
#include "describe/meter.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"
#include "smf/timing.h"

namespace {

void write_line(ListingOutput& out, const Text& text) {
  out.write(text.view());
  out.line_end();
}

}  // namespace

// Every line is shorter than the least room an output lends, so each room takes at least one.
void ListingOutput::plain_lines(std::string_view lines) {
  while (!lines.empty()) {
    const LineRoom room = plain_lines_room();
    size_t taken = std::min(lines.size(), static_cast<size_t>(room.limit - room.at));
    if (taken < lines.size()) taken = lines.substr(0, taken).rfind('\n') + 1;
    std::memcpy(room.at, lines.data(), taken);
    plain_lines_written(room.at + taken);
    lines.remove_prefix(taken);
  }
}

// An SMPTE division's words take the room of the line's others, so that the
// line still fits the screen's window.
Text listing_header(const Text& file_name, const SmfHeader& header) {
  const bool smpte = is_smpte_division(header.division);
  Text t(" ");
  t.add(file_name).add(smpte ? "   Type: " : "   Standard Midi File Type: ").add_number(header.format).add("    ");
  t.add_number(header.track_count).add(smpte ? " Tracks    " : " Tracks    Resolution: ");
  t.add(division_text(header.division));
  return t;
}

namespace {

// Track t from its chunk header on: the event state and the clock start
// afresh (the meter table with track 1), and its heading lines are written.
void begin_listed_track(SmfRecords& r, ListingOutput& out, int32_t t) {
  TrackSummary& slot = r.summary.slots[t];
  slot.chunk_start = r.walk.next_chunk_position;
  stream_seek(r.input, slot.chunk_start);
  begin_track_events(r.event);
  r.walk.chunk_length = read_chunk_header(r.input);
  r.meter.current_tick = 0;
  r.meter.change_measure = 1;
  r.meter.change_tick = 0;
  forget_loaded_meter(r.meter);
  if (t == 1) reset_meter_table(r.meter.table);
  out.line_end();
  write_line(out, Text(" Track ").add_number(t));
  out.line_end();
}

// A track is listed to its End of Track, which a broken last track may lack,
// so the end of the file's data ends it as well.
bool listed_events_go_on(const InputStream& input, const CurrentEvent& event) {
  return event.meta_type != META_END_OF_TRACK && !stream_past_end(input);
}

// Hands the lines written in lent room on, before anything else goes out.
void hand_back_room(ListingOutput& out, LineRoom& room) {
  if (room.at == nullptr) return;
  out.plain_lines_written(room.at);
  room = {};
}

// A channel message, by far the most common event, is written with its
// position in one piece, in place where the output lends room, which is kept
// from line to line while it lasts; its words are the listing's own, never
// bytes of the file. The event and the counts are the records', or a run's
// locals (list_channel_run), which also adds the position its own way.
template <class Counts, class Event, class AddPosition>
[[gnu::always_inline]] inline void write_channel_line(SmfRecords& r, Counts& counts, Event& e, ListingOutput& out,
                                                      LineRoom& room, AddPosition&& add_position) {
  if (room.limit - room.at < static_cast<std::ptrdiff_t>(LINE_WORDS_ROOM)) {
    hand_back_room(out, room);
    room = out.plain_lines_room();
  }
  char own_room[LINE_WORDS_ROOM];
  char* start = room.at != nullptr ? room.at : own_room;
  LineWords line{start};
  line.add(" ");
  add_position(line);
  line.add("  ");
  add_channel_line_of(counts, r.effects, e, e.first_byte, line);
  if (room.at != nullptr) {
    *line.end = '\n';
    room.at = line.end + 1;
  } else {
    out.write(line.view_from(start));
    out.line_end();
  }
}

// The fields of CurrentEvent a run's lines read and leave, held in locals
// for the run: no store of a line's characters can reach them.
struct ListedEvent {
  uint8_t status;
  uint8_t first_byte;
  uint8_t data1;
  uint8_t data2;
  uint8_t last_note;
  bool note_on_mode;
  uint8_t last_velocity;
};

// Reads the next event and writes its line, in the room lent when it is a
// channel message; any other line hands the room back first.
[[gnu::always_inline]] inline void write_event_line(SmfRecords& r, ListingOutput& out, LineRoom& room) {
  Meter& m = r.meter;
  int32_t delta = 0;
  EventKind kind = read_event_and_channel_data(r.input, r.event, delta);
  m.current_tick = wrapping_add(m.current_tick, delta);
  if (kind == EventKind::Channel) {
    RecordsCounts counts{r};
    write_channel_line(r, counts, r.event, out, room, [&r](LineWords& line) {
      add_listed_position(line, r.meter, r.header.division, r.meter.current_tick);
    });
    return;
  }
  hand_back_room(out, room);
  Text position(" ");
  add_listed_position(position, m, r.header.division, m.current_tick);
  position.add("  ");
  out.write(position.view());
  if (kind == EventKind::Orphan) {
    Text note = orphan_note_line_text(r, r.event.first_byte);
    if (!note.empty()) out.write(note.view());
  } else if (kind == EventKind::Meta) {
    out.write(meta_line_text(r).view());
  } else {
    out.write(sysex_line_text(r).view());
  }
  out.line_end();
}

// Lists the channel messages that follow straight from the loaded block, as
// write_event_line would list them one by one (take_run_head), while the
// output allows more lines than one before its question: the line it is
// asked after is listed by write_event_line. A run's event lies inside the
// file's data, so the track goes on after it. Out of line: the registers are
// the run's own, not shared with the rest of the track's walk.
[[gnu::noinline]] void list_channel_run(SmfRecords& r, ListingOutput& out, LineRoom& room,
                                        int32_t& lines_before_question) {
  CurrentEvent& e = r.event;
  BlockRun block;
  if (!begin_block_run(r.input, e, r.input.file_size, block)) return;
  ListedEvent listed{e.status, e.first_byte, e.data1, e.data2, e.last_note, e.note_on_mode, e.last_velocity};
  LocalCounts counts(r);
  LineRoom lent = room;
  int32_t lines = lines_before_question;
  uint32_t delta = 0;
  uint8_t b = 0;
  // The position text of the run's line before, while it is no longer than
  // the piece: a line at the same tick has the same one, as nothing between
  // two lines of a run changes the meter or the kept position.
  char same_tick_text[POSITION_PIECE];
  int same_tick_length = 0;
  auto add_position = [&](LineWords & line) __attribute__((always_inline)) {
    if (delta == 0 && same_tick_length != 0) {
      line.add_piece(same_tick_text, same_tick_length);
      return;
    }
    const char* start = line.end;
    add_listed_position(line, r.meter, r.header.division, r.meter.current_tick);
    const auto length = line.end - start;
    same_tick_length = length <= POSITION_PIECE ? static_cast<int>(length) : 0;
    // A line lends more room than the piece: it is copied whole.
    std::memcpy(same_tick_text, start, POSITION_PIECE);
  };
  while (lines > 1 && take_run_head(block, listed.status, delta, b)) {
    listed.first_byte = b;
    r.meter.current_tick = wrapping_add(r.meter.current_tick, static_cast<int32_t>(delta));
    // Each kind's line with the rules cut down to it.
    by_channel_kind(
        listed.status, [&](auto kind) __attribute__((always_inline)) {
          constexpr uint8_t KIND = decltype(kind)::value;
          if (listed.status >> 4 != KIND) __builtin_unreachable();
          take_channel_data(block.at, listed, b, data_byte_count(KIND << 4));
          write_channel_line(r, counts, listed, out, lent, add_position);
        });
    --lines;
  }
  room = lent;
  lines_before_question = lines;
  counts.put_back();
  e.status = listed.status;
  e.first_byte = listed.first_byte;
  e.data1 = listed.data1;
  e.data2 = listed.data2;
  e.last_note = listed.last_note;
  e.note_on_mode = listed.note_on_mode;
  e.last_velocity = listed.last_velocity;
  e.last_channel_status = e.status;
  end_block_run(r.input, block);
}

// Lists the rest of a track, from the stream's position to its end, and asks
// the output once the lines it allowed are listed. True when it asked to stop,
// after the line at which it was asked.
bool list_rest_of_track(SmfRecords& r, ListingOutput& out, int32_t& lines_before_question) {
  LineRoom room;
  bool stopped = false;
  while (!stopped && listed_events_go_on(r.input, r.event)) {
    list_channel_run(r, out, room, lines_before_question);
    write_event_line(r, out, room);
    if (--lines_before_question != 0) continue;
    hand_back_room(out, room);
    stopped = out.stop_requested(lines_before_question);
  }
  hand_back_room(out, room);
  return stopped;
}

// The track's measures and its "Track Bars" line; the walk moves on to the next chunk.
void end_listed_track(SmfRecords& r, ListingOutput& out, int32_t t, bool blank_line_first) {
  r.walk.track_measures = track_measures_now(r.meter);
  if (r.walk.track_measures > r.results.measure_count) r.results.measure_count = r.walk.track_measures;
  if (blank_line_first) out.line_end();
  if (is_smpte_division(r.header.division)) {
    // Frames count no measures: the track's end is told as a time.
    Text end(" Track End: ");
    add_smpte_position(end, r.meter, r.header.division, r.meter.current_tick);
    write_line(out, end);
  } else {
    Text bars(" Track Bars: ");
    bars.add_number(r.walk.track_measures).add(" out of ").add_number(r.results.measure_count);
    write_line(out, bars);
  }
  r.walk.next_chunk_position = chunk_end_of(r.summary.slots[t].chunk_start, r.walk.chunk_length);
}

}  // namespace

bool ListingOutput::stop_requested(int32_t& lines_before_question) {
  lines_before_question = STOP_CHECK_EVENTS;
  return false;
}

bool list_tracks(SmfRecords& r, ListingOutput& out, bool blank_line_before_bars) {
  r.walk.next_chunk_position = r.header.first_chunk_position;
  const int32_t tracks = tracks_to_walk(r.header);
  int32_t lines_before_question = STOP_CHECK_EVENTS;
  bool stopped = false;
  for (int32_t t = 1; t <= tracks && !stopped; ++t) {
    out.track_starts(t, lines_before_question);
    begin_listed_track(r, out, t);
    if (listed_events_go_on(r.input, r.event)) {
      out.event_lines_start();
      stopped = list_rest_of_track(r, out, lines_before_question);
    }
    end_listed_track(r, out, t, blank_line_before_bars);
  }
  if (r.header.track_count > LAST_TRACK_SLOT && !stopped) write_line(out, Text(TRACKS_BEYOND_SLOTS_TEXT));
  out.tracks_listed(lines_before_question);
  return stopped;
}

void write_listing_of_scanned_file(SmfRecords& r, const Text& file_name, ListingOutput& out) {
  write_line(out, listing_header(file_name, r.header));
  r.results.measure_count = 0;
  list_tracks(r, out, true);
  out.form_feed();
}

TextListingOutput::TextListingOutput(ListingPieces& pieces, CharsetDecoder& decoder, bool raw)
    : pieces_(pieces), decoder_(decoder), raw_(raw), bytes_(ROOM, '\0') {}

void TextListingOutput::write(std::string_view text) {
  if (raw_) {
    add(text);
    return;
  }
  decoded_.clear();
  decoder_.append_utf8(text, decoded_);
  add(decoded_);
}

LineRoom TextListingOutput::plain_lines_room() {
  if (used_ >= LISTING_PIECE) flush();
  return {bytes_.data() + used_, bytes_.data() + bytes_.size()};
}

bool TextListingOutput::stop_requested(int32_t& lines_before_question) {
  lines_before_question = STOP_CHECK_EVENTS;
  return error_ != 0 || pieces_.stop_requested();
}

int TextListingOutput::finish() {
  flush();
  return error_;
}

void TextListingOutput::add(std::string_view text) {
  if (text.size() > bytes_.size() - used_) flush();
  if (text.size() > bytes_.size()) {
    if (error_ == 0) error_ = pieces_.write(text);
    return;
  }
  std::memcpy(bytes_.data() + used_, text.data(), text.size());
  used_ += text.size();
  if (used_ >= LISTING_PIECE) flush();
}

void TextListingOutput::flush() {
  if (error_ == 0 && used_ > 0) error_ = pieces_.write(std::string_view(bytes_.data(), used_));
  used_ = 0;
}
