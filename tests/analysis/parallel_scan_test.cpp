// A scan on several threads leaves every record, observer call and effect
// exactly as the scan on one thread does: a Type 1 scan reads tracks apart,
// a Type 0 scan counts the channel messages of its one track apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "analysis/file_scan.h"
#include "support/corpus.h"
#include "support/scan_records_fixture.h"

namespace {

namespace fs = std::filesystem;

const std::string CORPUS = corpus_folder().string();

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
  // What the last messages left: a Type 0 scan takes them from the thread that counted them.
  if (r.header.format == 0)
    put_fields({{"data1", r.event.data1},
                {"data2", r.event.data2},
                {"last_note", r.event.last_note},
                {"controller_allowed", r.describe.controller_allowed}});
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

// A Type 0 song of about events * 6 bytes: the channels' notes in turn, some
// beyond the piano's keys, under running status and not, with controllers,
// pitch bends, program changes and channel pressure among them, and every
// so often a meta event (an echoed text, a tempo, a time signature), a
// system exclusive message, or a data byte that goes on with the channel
// status from before a meta event.
SmfBuilder type0_song(int events) {
  SmfBuilder b(0, 480);
  b.track().text(0, 3, "Song").tempo(0, 500000).time_signature(0, 4, 2);
  for (int k = 0; k < events; ++k) {
    const auto channel = static_cast<uint8_t>(k % 16);
    const auto note = static_cast<uint8_t>(10 + (k * 7) % 110);
    b.note_on(k % 4 == 0 ? 30u : 0u, channel, note, static_cast<uint8_t>(k % 5 == 0 ? 0 : 80));
    if (k % 3 == 0) b.event(5, Bytes{note, 0});  // running status
    if (k % 97 == 0) b.control(0, channel, static_cast<uint8_t>(k % 2 == 0 ? 7 : 91), 100);
    if (k % 131 == 0) b.program(0, channel, static_cast<uint8_t>(k % 128));
    if (k % 173 == 0) b.channel_pressure(0, channel, 40);
    if (k % 211 == 0) b.pitch_wheel(3, channel, 0, 64);
    if (k % 1999 == 0) b.text(0, 1, "verse " + std::to_string(k));
    if (k % 2503 == 0) b.tempo(0, 400000 + static_cast<uint32_t>(k));
    if (k % 3001 == 0) b.time_signature(0, static_cast<uint8_t>(2 + k % 5), 2);
    if (k % 4001 == 0) b.sysex(0, hex_bytes("43 10 4C 00 00 7E 00 F7"));
    if (k % 5003 == 0) b.text(0, 6, "mark").event(0, Bytes{60, 1});  // running status across the meta
  }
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
  // After its first note only messages of one data byte: the note's velocity stays the last second data byte.
  SmfBuilder one_byte_messages(0, 96);
  one_byte_messages.track().note_on(0, 0, 60, 77);
  for (int k = 0; k < 60000; ++k) {
    one_byte_messages.channel_pressure(1, static_cast<uint8_t>(k % 16), static_cast<uint8_t>(k % 128));
    if (k % 1000 == 0) one_byte_messages.text(0, 1, "x");
  }
  one_byte_messages.end_of_track();
  const Case cases[] = {
      {"conductor and six tracks", song(6).bytes()},
      {"echoes, beeps and a late tempo", with_effects.bytes()},
      {"more tracks than threads", song(17).bytes()},
      {"a small Type 0 file", SmfBuilder(0, 96).track().note_on(0, 1, 60, 9).end_of_track().bytes()},
      {"a Type 0 song", type0_song(40000).end_of_track().bytes()},
      {"a Type 0 song whose last message is a program change",
       type0_song(40000).program(0, 3, 9).end_of_track(100).bytes()},
      {"a Type 0 file of messages of one data byte", one_byte_messages.bytes()},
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

  // Type 0: the counting apart stops where the reading in turn must go on.
  SmfBuilder type0_many_texts = type0_song(20000);
  for (int k = 0; k < 30000; ++k) type0_many_texts.text(0, 1, "x").note_on(0, 0, 5, 1);
  type0_many_texts.end_of_track();
  SmfBuilder type0_many_metas = type0_song(20000);
  for (int k = 0; k < 70000; ++k) type0_many_metas.tempo(0, 500000).note_on(1, 0, 60, 1);
  type0_many_metas.end_of_track();
  SmfBuilder type0_orphan_first(0, 480);
  type0_orphan_first.track().raw("00 40 00");
  SmfBuilder type0_after_orphan = type0_song(40000);
  const Bytes after_orphan = type0_after_orphan.end_of_track().bytes();
  type0_orphan_first.raw(Bytes(after_orphan.begin() + 22, after_orphan.end()));
  SmfBuilder type0_cut = type0_song(40000);
  type0_cut.raw("00 90 3C");  // the last message runs past the file's end
  SmfBuilder type0_short_chunk = type0_song(40000);
  type0_short_chunk.chunk_length(150000).end_of_track();
  SmfBuilder type0_no_end = type0_song(40000);  // no End of Track: the chunk's end ends the track

  const Case cases[] = {
      {"Type 0: more texts than the kept effects hold", type0_many_texts.bytes()},
      {"Type 0: more meta events than runs are kept", type0_many_metas.bytes()},
      {"Type 0: a data byte before any status", type0_orphan_first.bytes()},
      {"Type 0: the last message cut by the file's end", type0_cut.bytes()},
      {"Type 0: a chunk that ends inside the events", type0_short_chunk.bytes()},
      {"Type 0: no End of Track", type0_no_end.bytes()},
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
  if (std::string why = corpus_missing(); !why.empty()) GTEST_SKIP() << why;
  for (const auto& entry : fs::recursive_directory_iterator(CORPUS)) {
    if (!entry.is_regular_file()) continue;
    std::ifstream file(entry.path(), std::ios::binary);
    const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(entry.path().string());
    expect_same_records(scanned_on(bytes, 8), scanned_on(bytes, 1));
  }
}
