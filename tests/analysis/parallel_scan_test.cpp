// A Type 1 scan on several threads, which reads tracks apart, leaves every
// record, observer call and effect exactly as the scan on one thread does.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/file_scan.h"
#include "support/scan_records_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = std::string(KORVANE_SOURCE_DIR) + "/../shared/corpus";

// Observer calls and effects in one log, in the order the screen would meet them.
class ScreenLog final : public ScanObserver, public EventEffects {
 public:
  void track_started(int32_t t) override { log += "start " + std::to_string(t) + "\n"; }
  void track_scanned(int32_t t, const TrackSummary& slot) override {
    log += "scanned " + std::to_string(t) + " notes " + std::to_string(slot.notes) + "\n";
  }
  void beep() override { log += "beep\n"; }
  void echo_scanned_meta_line(const Text& description) override { log += "echo " + description.str() + "\n"; }
  void echo_copied_meta_line(const Text& description) override { log += "copied " + description.str() + "\n"; }
  std::string log;
};

template <class T>
void put(std::string& out, const char* name, T value) {
  out += std::string(name) + "=" + std::to_string(value) + " ";
}

// Every record a Type 1 scan fills, and the part of the event and describing
// state that later steps read, as text: a difference shows where it lies.
std::string records_text(const OwnRecords& r, const ScreenLog& screen) {
  std::string out = screen.log;
  for (int t = 0; t < SUMMARY_SLOTS; ++t) {
    const TrackSummary& s = r.summary.slots[t];
    out += "slot " + std::to_string(t) + ": ";
    put(out, "chunk", s.chunk_start);
    put(out, "data", s.data_start);
    put(out, "channel", s.channel);
    put(out, "program", s.program);
    put(out, "notes", s.notes);
    put(out, "events", s.events);
    put(out, "song", s.holds_song_events);
    put(out, "roland", s.roland_fit);
    put(out, "yamaha", s.yamaha_fit);
    out += "[" + s.description.str() + "]\n";
  }
  put(out, "measures", r.results.measure_count);
  put(out, "first_tempo", r.results.first_tempo);
  put(out, "current_tempo", r.results.current_tempo);
  for (bool used : r.results.category_used) out += used ? "1" : "0";
  out += "\n";
  const MeterState& m = r.meter;
  for (int32_t v :
       {int32_t{m.numerator}, int32_t{m.denominator_power}, m.beats_per_measure, m.ticks_per_measure, m.ticks_per_beat,
        m.ticks_per_measure_at_96, m.change_tick, m.change_measure, m.current_tick, m.worked_out_for_division})
    put(out, "meter", v);
  out += "\n";
  const MeterTable& table = r.meter_table;
  for (const MeterEntry& e : table.entries)
    out += std::to_string(e.change_tick) + "/" + std::to_string(e.change_measure) + "/" + std::to_string(e.numerator) +
           "/" + std::to_string(e.denominator_power) + " ";
  for (int64_t v : {int64_t{table.count}, int64_t{table.resets}, int64_t{table.search_resets},
                    int64_t{table.search_tick}, int64_t{table.search_index}})
    put(out, "table", v);
  out += "\n";
  struct Field {
    const char* name;
    int64_t value;
  };
  auto put_fields = [&](std::initializer_list<Field> fields) {
    for (const Field& f : fields) put(out, f.name, f.value);
  };
  put_fields({{"next_chunk", r.walk.next_chunk_position},
              {"chunk_length", r.walk.chunk_length},
              {"track_measures", r.walk.track_measures},
              {"track_notes", r.track.note_counter},
              {"track_events", r.track.event_counter},
              {"track_program", r.track.first_program}});
  out += "[" + r.track.name_texts.str() + "][" + r.track.other_texts.str() + "]";
  put_fields({{"track_roland", r.track.roland_fit},
              {"track_yamaha", r.track.yamaha_fit},
              {"status", r.event.status},
              {"last_channel_status", r.event.last_channel_status},
              {"meta_type", r.event.meta_type},
              {"note_on_mode", r.event.note_on_mode},
              {"first_byte", r.event.first_byte}});
  out += "\n";
  const InputStream& in = r.input;
  for (int64_t v : {int64_t{in.position}, int64_t{in.buffer_start}, int64_t{in.index}, int64_t{in.fill},
                    int64_t{in.block_size}, int64_t{in.block_held}, int64_t{in.read_position}, int64_t{in.filler},
                    int64_t{in.refills}, int64_t{in.repositions}})
    put(out, "stream", v);
  return out;
}

// The records a scan of the bytes on that many threads leaves.
std::string scanned_on(const Bytes& bytes, int threads) {
  OwnRecords r;
  if (!r.open_bytes(bytes)) return "not a Standard MIDI File";
  ScreenLog screen;
  // A low bar for starting threads, so that fixtures of a few hundred KB are read apart.
  ScanRecords records{r.input,       r.header,  r.event, r.describe, r.summary, r.track, r.meter,
                      r.meter_table, r.results, r.walk,  r.filters,  screen,    threads, 64 * 1024};
  scan_file(records, &screen);
  return records_text(r, screen);
}

// The first line where two records texts differ: the logs run to many thousand lines.
void expect_same_records(const std::string& seen, const std::string& expected) {
  size_t at = 0;
  while (at < seen.size() && at < expected.size() && seen[at] == expected[at]) ++at;
  if (at == seen.size() && at == expected.size()) return;
  const size_t line_start = expected.rfind('\n', at == 0 ? 0 : at - 1);
  const size_t from = line_start == std::string::npos ? 0 : line_start + 1;
  ADD_FAILURE() << "records differ from line " << std::count(expected.begin(), expected.begin() + from, '\n') + 1
                << "\nexpected: " << expected.substr(from, 300) << "\nseen:     " << seen.substr(from, 300);
}

void expect_as_on_one_thread(const Bytes& bytes) {
  const std::string serial = scanned_on(bytes, 1);
  for (int threads : {2, 5, 16}) {
    SCOPED_TRACE(threads);
    expect_same_records(scanned_on(bytes, threads), serial);
  }
}

// A channel's track of music, large enough to be read on a thread of its own:
// notes under running status, controllers, pitch bends and program changes.
void add_music_track(SmfBuilder& b, uint8_t channel, int events) {
  b.track().text(0, 3, "Part " + std::to_string(channel + 1)).program(0, channel, static_cast<uint8_t>(channel * 7));
  const uint8_t on = static_cast<uint8_t>(0x90 | channel);
  for (int k = 0; k < events; ++k) {
    const auto note = static_cast<uint8_t>(36 + (k * 5 + channel) % 60);
    b.event(k % 3 == 0 ? 0u : 60u, Bytes{on, note, 90}).event(60, Bytes{note, 0});
    if (k % 50 == 0) b.control(0, channel, static_cast<uint8_t>(k % 100 == 0 ? 7 : 64), 100);
    if (k % 70 == 0) b.pitch_wheel(10, channel, 0, static_cast<uint8_t>(k % 128));
  }
}

// The conductor track and music tracks of about 120 KB each.
SmfBuilder song(int music_tracks) {
  SmfBuilder b(1, 480);
  b.track().text(0, 3, "Conductor").tempo(0, 500000).time_signature(0, 4, 2).time_signature(480 * 4 * 8, 3, 2);
  b.tempo(480 * 3 * 4, 400000).end_of_track(480 * 100);
  for (int c = 0; c < music_tracks; ++c) add_music_track(b, static_cast<uint8_t>(c), 12000);
  return b;
}

}  // namespace

TEST(ParallelScan, LeavesTheRecordsOfTheScanOnOneThread) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  SmfBuilder with_effects = song(4);
  // Texts echoed and notes beyond the piano beeping, on a track read apart.
  with_effects.track().text(0, 1, "late words").note_on(0, 2, 10, 90).note_on(0, 2, 10, 0).tempo(0, 300000);
  with_effects.note_on(10, 2, 120, 1).text(0, 5, "la").end_of_track();
  add_music_track(with_effects, 3, 12000);
  const Case cases[] = {
      {"conductor and six tracks", song(6).bytes()},
      {"echoes, beeps and a late tempo", with_effects.bytes()},
      {"more tracks than threads", song(17).bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_as_on_one_thread(c.bytes);
  }
}

// Where a track read apart depends on the tracks before it, the tracks from
// there on are read in turn.
TEST(ParallelScan, ReadsInTurnWhatDependsOnTheTracksBefore) {
  struct Case {
    const char* name;
    Bytes bytes;
  };
  // A time signature in a later track changes the measures of every track after it.
  SmfBuilder later_meter = song(2);
  later_meter.track().time_signature(0, 7, 3).note_on(480 * 40, 0, 60, 1).end_of_track();
  add_music_track(later_meter, 4, 12000);
  add_music_track(later_meter, 5, 12000);
  // A meter table filled by the first track: later time signatures change no later track.
  SmfBuilder full_table(1, 96);
  full_table.track();
  for (int k = 0; k < METER_TABLE_SIZE + 2; ++k) full_table.time_signature(96, static_cast<uint8_t>(2 + k % 5), 2);
  full_table.end_of_track();
  add_music_track(full_table, 0, 12000);
  full_table.track().time_signature(0, 5, 3).end_of_track(96 * 50);
  add_music_track(full_table, 1, 12000);
  // The last track runs past the file's end and reads the filler byte there.
  // The last track's chunk lies inside the file, its last event runs past the file's end.
  SmfBuilder past_end = song(3);
  past_end.track().text(0, 1, "cut").raw("00 FF 01 20 61");
  // A chunk length that points back into the file.
  SmfBuilder backwards = song(3);
  backwards.track().chunk_length(0xFFFFFF00).note_on(0, 0, 60, 1).end_of_track();
  add_music_track(backwards, 5, 12000);
  // More effects than a track read apart keeps: each beep is one.
  SmfBuilder many_beeps = song(2);
  many_beeps.track();
  for (int k = 0; k < 40000; ++k) many_beeps.text(0, 1, "x").note_on(0, 0, 5, 1);
  many_beeps.end_of_track();
  add_music_track(many_beeps, 6, 12000);

  const Case cases[] = {
      {"a time signature in a later track", later_meter.bytes()},
      {"a full meter table", full_table.bytes()},
      {"a track past the file's end", past_end.bytes()},
      {"a chunk length back into the file", backwards.bytes()},
      {"more effects than are kept", many_beeps.bytes()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    expect_as_on_one_thread(c.bytes);
  }
}

TEST(ParallelScan, CorpusFilesAsOnOneThread) {
  if (!fs::is_directory(CORPUS)) GTEST_SKIP() << "no corpus at " << CORPUS;
  for (const auto& entry : fs::recursive_directory_iterator(CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    expect_same_records(scanned_on(bytes, 8), scanned_on(bytes, 1));
  }
}
