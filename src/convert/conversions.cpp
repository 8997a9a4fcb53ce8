#include "convert/conversions.h"

#include <cerrno>
#include <string>

#include "analysis/scans.h"
#include "console/toolkit.h"
#include "convert/event_writer.h"
#include "convert/output_stream.h"
#include "setup/drum_form.h"
#include "setup/drum_map.h"
#include "shell/program.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr uint8_t META_STREAM = 16;      // the Type 0 source's meta and system exclusive events
constexpr int16_t NO_DRUM_CHANNEL = 17;  // matches no stream of a Type 0 source
constexpr int16_t NO_DRUM_TRACK = 0;     // matches no stream of a Type 1 source

bool escaped(Program& p) {
  if (p.toolkit.last_key != KEY_ESC) return false;
  p.toolkit.last_key = KEY_BLANK;
  return true;
}

void write_bell(Program& p) { console_write_char(p.console, 7); }

void reset_streams(Program& p) {
  WriterState& w = p.writer;
  for (int s = 0; s < SUMMARY_SLOTS; ++s) {
    TrackSummary& slot = p.summary.slots[s];
    slot.program = NO_PROGRAM;
    slot.channel = 0;
    w.cursors[s] = SourceCursor{};
    w.slot_channel[s] = 0;
  }
}

// Asks for the drum conversion file until one is found, or Esc or an empty name.
void ask_drum_file(Program& p) {
  Text& name = p.conversion.drum_file_name;
  for (;;) {
    write_line(p.screen);
    write(p.screen, " Enter Drum Conversion File Name: ");
    edit_field(p.screen, 8, name);
    write_line(p.screen);
    if (p.toolkit.last_key == KEY_ESC || name.empty()) return;
    Text file(name);
    file.add(".DRM");
    if (file_exists(p, file.view())) {
      load_drum_map(p.drum_map, p.files, name);
      show_drum_description(p);
      return;
    }
    write_bell(p);
    write_line(p.screen);
    write(p.screen, " Can't find ");
    write(p.screen, name);
    write_line(p.screen);
  }
}

Text source_file_name(const Program& p) {
  Text file(p.selection.selected_name);
  file.add(".MID");
  return file;
}

// An automatic run notes what became of each file, for its report.
void note_outcome(Program& p, RunOutcome outcome, const Text& output = Text(), uint8_t output_type = 0) {
  if (p.shell.auto_mode) record_run_outcome(p.run_report, source_file_name(p), outcome, output, output_type);
}

// The source's base name as the folder holds it, first 8 characters: the list
// shows a long name by its alias, whose "~N" would make the default name that
// of another file, or the source's own.
Text source_base_name(Program& p) {
  std::string real;
  int error = p.files.real_name(source_file_name(p).view(), real);
  if (error == ENOENT) return p.selection.selected_name;
  check_io(error, "searching the folder");
  size_t dot = real.rfind('.');
  std::string_view base = std::string_view(real).substr(0, dot);
  return normalise_file_name(Text(base.substr(0, 8)));
}

// The output name, from a default made of the source's name and the mark of
// the new type; false when the user leaves with Esc or, in an automatic run,
// when the name is the source's own.
bool ask_output_name(Program& p, char mark) {
  write_line(p.screen);
  Text name = source_base_name(p);
  if (name.length > 7) {
    name.chars[7] = mark;
    name.cut(8);
  } else {
    name.add_char(static_cast<uint8_t>(mark));
  }
  p.conversion.output_name = normalise_file_name(name);
  for (;;) {
    write(p.screen, " Enter File Name: ");
    edit_field(p.screen, 8, p.conversion.output_name);
    write_line(p.screen);
    if (escaped(p)) {
      note_outcome(p, RunOutcome::LeftByUser);
      return false;
    }
    p.conversion.output_name = normalise_file_name(p.conversion.output_name);
    // A file needs a name, and the source cannot be its own output.
    if (p.conversion.output_name.empty()) continue;
    if (!(p.conversion.output_name == p.selection.selected_name)) return true;
    write(p.screen, " Same name as the source file");
    write_line(p.screen);
    if (p.shell.auto_mode) {
      note_outcome(p, RunOutcome::SameNameAsSource);
      p.toolkit.last_key = KEY_BLANK;
      return false;
    }
  }
}

Text output_file_name(const Program& p) {
  Text file(p.conversion.output_name);
  file.add(".MID");
  return file;
}

// False when the user keeps an existing file (N or Esc).
bool confirm_output(Program& p) {
  p.toolkit.last_key = 'Y';
  if (file_exists(p, output_file_name(p).view())) {
    write_bell(p);
    write_line(p.screen);
    write(p.screen, " Overwrite Existing File? ");
    ask_yes_no(p.screen);
    write_line(p.screen);
    write_line(p.screen);
  } else if (!p.shell.auto_mode) {
    // An automatic run's outputs stay out of the list it works through.
    p.file_list.stale = true;
  }
  if (p.toolkit.last_key == 'Y') return true;
  p.toolkit.last_key = KEY_BLANK;
  note_outcome(p, RunOutcome::KeptExistingFile, output_file_name(p));
  return false;
}

// A source stream reads the track chunk at chunk_start from its first event.
void prime(CopyContext& copy, uint8_t stream, int32_t chunk_start) {
  copy.writer.cursors[stream].position = wrapping_add(chunk_start, 8);
  set_stream_end(copy, stream, chunk_start);
  prime_stream(copy, stream);
}

void clear_below_summary(Program& p) {
  if (p.shell.auto_mode) return;
  go_to(p.screen, 1, 9);
  clear_rows_below(p.screen);
}

// Every output track ends on the last tick of the source's last measure.
void set_end_time(Program& p) {
  uint32_t ticks = static_cast<uint32_t>(p.results.measure_count) * static_cast<uint32_t>(p.meter.ticks_per_measure);
  p.writer.end_time = static_cast<int32_t>(ticks);
}

void finish_conversion(Program& p, uint8_t output_type) {
  output_close(p.output, p.files);
  note_outcome(p, RunOutcome::Converted, output_file_name(p), output_type);
  if (p.file_list.stale) {
    p.file_list.count = build_file_list(p);
    sort_file_list(p, 1, p.file_list.count);
  }
  write_line(p.screen);
  write(p.screen, " File Transfer Complete.");
  write_line(p.screen);
  if (!p.shell.auto_mode) wait_exit_key(p.screen);
  p.toolkit.last_key = KEY_BLANK;
}

void copy_stream(CopyContext& copy, uint8_t stream, uint8_t selection) {
  SourceCursor& cursor = copy.writer.cursors[stream];
  while (!cursor.finished) {
    copy.writer.current_time = cursor.next_event_time;
    copy_next_event(copy, stream, selection);
  }
}

}  // namespace

void convert_to_type1(Program& p) {
  static constexpr const char* TITLE = "Convert Standard Midi File to Type 1";
  show_status(p.screen, TITLE);
  p.input.block_size = INPUT_BLOCK_LARGE;
  reset_streams(p);
  scan_type0(p);
  if (escaped(p)) return;
  reset_drum_map(p.drum_map);
  show_status(p.screen, TITLE);

  int16_t& drum_channel = p.conversion.drum_channel;
  drum_channel = NO_DRUM_CHANNEL;
  if (!p.shell.auto_mode) {
    write_line(p.screen);
    write(p.screen, " Enter Drum Midi Channel #: ");
    int32_t typed = edit_number(p.screen, 2, 0);
    write_line(p.screen);
    drum_channel = typed >= 1 && typed <= 16 ? static_cast<int16_t>(typed - 1) : NO_DRUM_CHANNEL;
    if (escaped(p)) return;
    if (drum_channel != NO_DRUM_CHANNEL) {
      reset_drum_map(p.drum_map);
      ask_drum_file(p);
    }
  }
  if (escaped(p)) return;
  if (!ask_output_name(p, '1')) return;
  if (!confirm_output(p)) return;

  CopyContext copy = copy_context(p);
  for (uint8_t s = 0; s <= META_STREAM; ++s) prime(copy, s, p.header.first_chunk_position);
  clear_below_summary(p);

  WriterState& w = p.writer;
  int16_t track_count = 1;
  for (uint8_t c = 0; c < 16; ++c) {
    TrackSummary& slot = p.summary.slots[c];
    if (slot.channel == NO_CHANNEL) {
      w.cursors[c].finished = true;
      continue;
    }
    w.cursors[c].output_slot = static_cast<uint8_t>(track_count - 1);
    w.slot_channel[track_count - 1] = slot.channel & 0x0F;
    ++track_count;
  }

  output_open(p.output, p.files, output_file_name(p).view());
  write_header_chunk(copy, 1, track_count);
  set_end_time(p);
  w.drum_stream = drum_channel;

  reset_track_output(copy);
  w.current_stream = 0;
  begin_track(copy);
  copy_stream(copy, META_STREAM, CHANNEL_FILTER_META);
  end_track(copy);

  for (uint8_t c = 0; c < 16; ++c) {
    if (p.summary.slots[c].channel == NO_CHANNEL) continue;
    reset_track_output(copy);
    w.current_stream = c;
    begin_track(copy);
    copy_stream(copy, c, c);
    end_track(copy);
  }
  finish_conversion(p, 1);
}

void convert_to_type0(Program& p) {
  static constexpr const char* TITLE = "Convert Standard Midi File to Type 0";
  show_status(p.screen, TITLE);
  reset_streams(p);
  scan_type1(p);
  if (escaped(p)) return;
  show_status(p.screen, TITLE);

  int16_t& drum_track = p.conversion.drum_track;
  drum_track = NO_DRUM_TRACK;
  if (!p.shell.auto_mode) {
    write_line(p.screen);
    write(p.screen, " Enter Drum Track #: ");
    drum_track = static_cast<int16_t>(edit_number(p.screen, 2, 0));
    write_line(p.screen);
    if (escaped(p)) return;
    if (drum_track > 0) {
      reset_drum_map(p.drum_map);
      ask_drum_file(p);
    }
  }
  if (escaped(p)) return;
  if (!ask_output_name(p, '0')) return;
  if (!confirm_output(p)) return;

  const int32_t tracks = tracks_to_walk(p.header);
  CopyContext copy = copy_context(p);
  for (int32_t t = 1; t <= tracks; ++t) prime(copy, static_cast<uint8_t>(t), p.summary.slots[t].chunk_start);
  clear_below_summary(p);

  // Track 1 always, with all its events; a further track with all its events
  // and a channel slot of its own when it holds music. A track without music
  // that holds song events (tempo, meter, words, setup) gives its meta and
  // system exclusive events alone and takes no slot, so the channels of the
  // other tracks stay as they are.
  WriterState& w = p.writer;
  uint8_t selection[SUMMARY_SLOTS] = {};
  int slot_count = 0;
  w.cursors[1].output_slot = 0;
  selection[1] = CHANNEL_FILTER_ALL;
  for (int32_t t = 2; t <= tracks; ++t) {
    TrackSummary& slot = p.summary.slots[t];
    if (track_holds_music(slot) && slot_count < SUMMARY_SLOTS) {
      w.cursors[t].output_slot = static_cast<uint8_t>(slot_count);
      w.slot_channel[slot_count] = slot.channel & 0x0F;
      ++slot_count;
      selection[t] = CHANNEL_FILTER_ALL;
    } else if (slot.holds_song_events) {
      selection[t] = CHANNEL_FILTER_MERGED_META;
    } else {
      w.cursors[t].finished = true;
    }
  }

  output_open(p.output, p.files, output_file_name(p).view());
  write_header_chunk(copy, 0, 1);
  begin_track(copy);
  set_end_time(p);
  reset_track_output(copy);
  w.drum_stream = drum_track;

  // At equal times the lowest track wins, so one tick's events of a track stay together.
  // Every copy moves its stream on in the file or finishes it, so the loop ends with the file.
  for (;;) {
    int32_t chosen = 0;
    int32_t earliest = 0;
    for (int32_t t = 1; t <= tracks; ++t) {
      const SourceCursor& cursor = w.cursors[t];
      if (cursor.finished) continue;
      if (chosen == 0 || cursor.next_event_time < earliest) {
        chosen = t;
        earliest = cursor.next_event_time;
      }
    }
    if (chosen == 0) break;
    w.current_time = earliest;
    w.current_stream = static_cast<uint8_t>(chosen);
    copy_next_event(copy, static_cast<uint8_t>(chosen), selection[chosen]);
  }
  end_track(copy);
  finish_conversion(p, 0);
}
