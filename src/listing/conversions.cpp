#include "listing/conversions.h"

#include <cerrno>
#include <string>

#include "console/toolkit.h"
#include "convert/event_writer.h"
#include "convert/output_stream.h"
#include "convert/type_conversion.h"
#include "listing/file_list.h"
#include "platform/file_search.h"
#include "program/program.h"
#include "screens/drum_form.h"
#include "screens/scans.h"
#include "setup/drum_map.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

namespace {

constexpr int16_t NO_DRUM_CHANNEL = 17;  // matches no stream of a Type 0 source
constexpr int16_t NO_DRUM_TRACK = 0;     // matches no stream of a Type 1 source

bool escaped(Program& p) {
  if (p.toolkit.last_key != KEY_ESC) return false;
  p.toolkit.last_key = KEY_BLANK;
  return true;
}

void write_bell(Program& p) { console_write_char(p.console, 7); }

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
    if (file_exists(p.files, file.view())) {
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
void note_outcome(Program& p, RunOutcome outcome, const Text& output = Text(), uint8_t output_type = 0,
                  PathKind output_kind = PathKind::Missing) {
  if (p.shell.auto_mode)
    record_run_outcome(p.run_report, source_file_name(p), outcome, output, output_type, output_kind);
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

// False when the user keeps an existing file (N or Esc), and for a name that
// stands for what is never replaced (a link, a FIFO, a device, the source):
// that is said without a question.
bool confirm_output(Program& p) {
  PathKind kind = p.files.kind_of(output_file_name(p).view());
  if (!may_become_output(kind)) {
    write_bell(p);
    write_line(p.screen);
    write(p.screen, " " + output_file_name(p).str() + " is " + path_kind_text(kind) + ", never replaced");
    write_line(p.screen);
    note_outcome(p, RunOutcome::OutputNotReplaced, output_file_name(p), 0, kind);
    if (!p.shell.auto_mode) wait_exit_key(p.screen);
    p.toolkit.last_key = KEY_BLANK;
    return false;
  }
  p.toolkit.last_key = 'Y';
  if (file_exists(p.files, output_file_name(p).view())) {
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

void clear_below_summary(Program& p) {
  if (p.shell.auto_mode) return;
  go_to(p.screen, 1, 9);
  clear_rows_below(p.screen);
}

void finish_conversion(Program& p, uint8_t output_type) {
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

}  // namespace

void convert_to_type1(Program& p) {
  static constexpr const char* TITLE = "Convert Standard Midi File to Type 1";
  show_status(p.screen, TITLE);
  scan_type0(p, ScanFor::Conversion);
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

  clear_below_summary(p);
  p.file.write_conversion(1, DrumChoice{p.drum_map, drum_channel}, p.files, output_file_name(p).view());
  finish_conversion(p, 1);
}

void convert_to_type0(Program& p) {
  static constexpr const char* TITLE = "Convert Standard Midi File to Type 0";
  show_status(p.screen, TITLE);
  scan_type1(p, ScanFor::Conversion);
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

  clear_below_summary(p);
  p.file.write_conversion(0, DrumChoice{p.drum_map, drum_track}, p.files, output_file_name(p).view());
  finish_conversion(p, 0);
}
