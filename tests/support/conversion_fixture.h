// Conversions run on a source file of a test's own, and their output taken
// apart by its chunk lengths.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "convert/type_conversion.h"
#include "engine/open_file.h"
#include "listing/conversions.h"
#include "screens/scans.h"
#include "smf/input_stream.h"
#include "smf/smf_builder.h"
#include "smf/smf_file.h"
#include "smf/smf_reader.h"
#include "support/test_program.h"
#include "terminal/scripted_console.h"

inline std::string hex_text(const uint8_t* bytes, size_t count) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += ' ';
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

inline std::string hex_text(const Bytes& bytes) { return hex_text(bytes.data(), bytes.size()); }

// Hexadecimal bytes as hex_text writes them, whatever blanks they were given with.
inline std::string normal_hex_text(const std::string& text) { return hex_text(hex_bytes(text)); }

struct WrittenFile {
  std::string header;                   // the 14 header bytes, in hex
  uint32_t tracks = 0;                  // as the header gives them
  std::vector<std::string> track_data;  // each chunk's events, in hex
  size_t size = 0;
  size_t data_length = 0;  // up to the end of the last chunk
};

inline WrittenFile read_written_file(const std::string& file) {
  WrittenFile out;
  out.size = file.size();
  if (file.size() < 14) return out;
  const auto* bytes = reinterpret_cast<const uint8_t*>(file.data());
  out.header = hex_text(bytes, 14);
  auto be = [&](size_t at, int count) {
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = v << 8 | bytes[at + i];
    return v;
  };
  out.tracks = be(10, 2);
  size_t at = 14;
  for (uint32_t t = 0; t < out.tracks && at + 8 <= file.size(); ++t) {
    EXPECT_EQ(file.substr(at, 4), "MTrk");
    uint32_t length = be(at + 4, 4);
    if (at + 8 + length > file.size()) break;
    out.track_data.push_back(hex_text(bytes + at + 8, length));
    at += 8 + length;
  }
  out.data_length = at;
  return out;
}

// Opens base + ".MID" as the selection screen opens a file it hands to a conversion.
inline void open_as_selected(Program& p, const std::string& base) {
  IoFailure failure;
  EXPECT_EQ(p.file.open(p.files, base + ".MID", failure), SmfOpening::Opened);
  check_io(failure);
  p.selection.selected_name = Text(base);
}

// Runs the conversion the open file's format asks for and closes the file;
// false when the keys ran out first.
inline bool run_conversion(Program& p) {
  bool finished = true;
  try {
    if (p.file.header.format == 0) {
      convert_to_type1(p);
    } else {
      convert_to_type0(p);
    }
  } catch (const ScriptExhausted&) {
    finished = false;
  }
  check_io(p.file.close(p.files));
  return finished;
}

// A program of its own that converts a source the way its format asks, opened
// as the selection screen opens it, taking every default (no drum channel or
// track, the offered name); every filter allowed unless the test says otherwise.
struct ConversionRun {
  TestProgram t;
  Program& p = t.p();

  ConversionRun() {
    for (int k = 1; k <= 16; ++k) p.file.filters.allowed[k] = true;
  }

  // The written file, or an empty one when the conversion wrote none.
  WrittenFile convert(const Bytes& smf) {
    t.dir.write_file("SONG.MID", smf);
    open_as_selected(p, "SONG");
    t.keys.type("\r\r ");
    const char* name = p.file.header.format == 0 ? "SONG1.MID" : "SONG0.MID";
    EXPECT_TRUE(run_conversion(p));
    if (!t.dir.exists(name)) {
      ADD_FAILURE() << "no " << name;
      return {};
    }
    return read_written_file(t.dir.read_file(name));
  }

  bool screen_has(const std::string& text) const { return t.screen().find(text) != std::string::npos; }
};

// Effects that show nothing and count the meta events a conversion copies.
class CountingEffects final : public EventEffects {
 public:
  void beep() override {}
  void echo_scanned_meta_line(const Text&) override {}
  void echo_copied_meta_line(const Text&) override { ++copied_meta_lines; }
  int copied_meta_lines = 0;
};

// A conversion as the engine runs it, on an open file of its own with no
// Program: the scan runs on a test program's screen (the same scan, step for
// step, as the screen's conversion runs) and its results are handed over.
struct EngineConversion : OpenFile {
  EngineConversion() : OpenFile(counting) {}

  // Opens the file as the file list opens a file it hands on, scans it on the
  // program's screen with the program's filters as the screen's conversion
  // does, and takes over what the scan found; false when it is no Standard
  // MIDI File of format 0, 1 or 2.
  bool scan(Program& p, const std::string& name) {
    if (!open_as_listed(p.file, p.files, name)) return false;
    if (p.file.header.format == 0) {
      scan_type0(p, ScanFor::Conversion);
    } else {
      scan_type1(p, ScanFor::Conversion);
    }
    check_io(p.file.close(p.files));

    EXPECT_TRUE(open_as_listed(*this, p.files, name));
    prepare_conversion(*this, writer);
    input.block_size = p.file.input.block_size;
    filters = p.file.filters;
    summary = p.file.summary;
    track = p.file.track;
    meter = p.file.meter;
    results = p.file.results;
    return true;
  }

  // The file open and its header read, as the file list leaves it.
  static bool open_as_listed(OpenFile& file, FileServices& files, const std::string& name) {
    IoFailure failure;
    SmfOpening opening = file.open(files, name, failure);
    check_io(failure);
    if (opening != SmfOpening::Opened) return false;
    if (file.header.format > 2) {
      check_io(file.close(files));
      return false;
    }
    return true;
  }

  // Writes the other type of the scanned file under name.
  ConversionReport write(FileServices& files, const std::string& name, const DrumMap& map,
                         int16_t drum_stream = NO_DRUM_STREAM) {
    ConversionReport report = write_conversion(header.format == 0 ? 1 : 0, DrumChoice{map, drum_stream}, files, name);
    check_io(close(files));
    return report;
  }

  CountingEffects counting;
};
