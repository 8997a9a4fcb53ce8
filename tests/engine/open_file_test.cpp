// One open file reused from file to file, as the program and each job reuse theirs.
#include "engine/open_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_open_file.h"
#include "support/test_program.h"

namespace {

struct Source {
  const char* name;
  Bytes bytes;
};

// Files that leave much behind in the records: meters, tempos, texts, many
// tracks and channels, a drum part, a damaged end.
std::vector<Source> sources() {
  SmfBuilder meters(1, 480);
  meters.track().tempo(0, 400000).time_signature(0, 3, 3).time_signature(1440, 7, 3).text(0, 3, "Tempo map");
  meters.end_of_track(960);
  for (int t = 0; t < 5; ++t) {
    meters.track().text(0, 3, "Part " + std::to_string(t)).program(0, static_cast<uint8_t>(t), 40);
    for (int n = 0; n < 50; ++n) meters.note_on(120, static_cast<uint8_t>(t), 60, 90).note_off(120, 0, 60);
    meters.end_of_track();
  }
  SmfBuilder type0(0, 96);
  type0.track().tempo(0, 600000).key_signature(0, -3, true);
  for (int n = 0; n < 200; ++n)
    type0.note_on(24, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(30 + n % 60), 100).control(0, 9, 7, 100);
  type0.end_of_track();
  SmfBuilder cut(1, 96);
  cut.track().note_on(0, 0, 60, 100).note_on(96, 0, 62, 100);  // no End of Track, the file ends inside the chunk
  Bytes cut_bytes = cut.bytes();
  cut_bytes.resize(cut_bytes.size() - 2);
  SmfBuilder patterns(2, 192);
  patterns.track().note_on(0, 1, 50, 80).note_off(192, 1, 50).end_of_track();
  patterns.track().time_signature(0, 6, 3).note_on(0, 2, 52, 80).note_off(384, 2, 52).end_of_track();
  return {{"meters", meters.bytes()}, {"type0", type0.bytes()}, {"cut", cut_bytes}, {"patterns", patterns.bytes()}};
}

// What each use of a file gives: its printed listing, its summary, each
// conversion's bytes and report, and what check finds.
std::string uses_of(OpenFile& file, TestProgram& t, const Source& s) {
  t.dir.write_file("SONG.MID", s.bytes);
  std::string out;
  IoFailure failure;
  EXPECT_EQ(file.open(t.files, "SONG.MID", failure), SmfOpening::Opened) << s.name;
  check_io(failure);
  StringListingOutput listing;
  file.scan();
  out +=
      "measures " + std::to_string(file.results.measure_count) + " tempo " + std::to_string(file.results.first_tempo);
  file.list(Text("SONG"), listing);
  out += listing.bytes;
  DrumMap map;
  reset_drum_map(map);
  for (int type : {0, 1}) {
    check_io(file.close(t.files));
    EXPECT_EQ(file.open(t.files, "SONG.MID", failure), SmfOpening::Opened);
    const ConversionReport report = file.convert(type, DrumChoice{map, 9}, t.files, "OUT.MID");
    out += " written " + std::to_string(report.events_written) + " tracks " + std::to_string(report.tracks_written);
    out += t.dir.read_file("OUT.MID");
  }
  check_io(file.close(t.files));
  check_io(file.read_whole(t.files, "SONG.MID"));
  for (const Problem& p : file.check().problems) out += std::string(" ") + problem_kind_name(p.kind);
  out += std::to_string(file.repair({}).bytes.size());
  return out;
}

}  // namespace

// Whatever file came before, a file gives what it gives in an open file of its own.
TEST(OpenFile, AReusedOpenFileGivesWhatAFreshOneGives) {
  const std::vector<Source> all = sources();
  for (const Source& before : all) {
    for (const Source& after : all) {
      SCOPED_TRACE(std::string(before.name) + " then " + after.name);
      TestProgram t;
      TestOpenFile reused;
      uses_of(reused, t, before);
      const std::string again = uses_of(reused, t, after);
      TestOpenFile fresh;
      EXPECT_EQ(again, uses_of(fresh, t, after));
    }
  }
}
