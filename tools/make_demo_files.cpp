// Writes the demonstration folder of `make run`: a few short pieces in Type 0
// and Type 1 and one drum conversion map, made with the project's own SMF
// builder. Files that already exist are left alone.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "smf/smf_builder.h"

namespace {

constexpr uint8_t DRUMS = 9;  // MIDI channel 10

// Start and length are in ticks, the start counted from the beginning of the track rather than
// from the note before.
struct Note {
  uint32_t at;
  uint8_t key;
  uint32_t length;
};

// Adds notes of one channel to a track, with note-offs written as note-ons of velocity 0.
void add_notes(SmfBuilder& b, uint8_t channel, const std::vector<Note>& notes, uint8_t velocity, uint32_t& now) {
  struct Edge {
    uint32_t at;
    uint8_t key;
    uint8_t velocity;
  };
  std::vector<Edge> edges;
  for (const Note& n : notes) {
    edges.push_back({n.at, n.key, velocity});
    edges.push_back({n.at + n.length, n.key, 0});
  }
  // Notes may come in any order, since the sort puts their edges in time. Being stable, it keeps
  // edges of one tick in the order pushed, so a note listed earlier is released before the same
  // key is struck again on that tick.
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& x, const Edge& y) { return x.at < y.at; });
  for (const Edge& e : edges) {
    // The builder takes the gap since the last event. The subtraction is unsigned, so the caller's
    // now must not be past the first edge; on return it holds the tick of the last one.
    b.note_on(e.at - now, channel, e.key, e.velocity);
    now = e.at;
  }
}

// One note a quarter, 8 ticks short so that the repeated 60 at the end is heard twice: at division
// 96 note 1 runs from 96 to 184. A division of 8 or less would leave no length or wrap it.
std::vector<Note> melody(uint32_t division) {
  const uint8_t keys[] = {60, 62, 64, 65, 67, 65, 64, 62, 60, 64, 67, 72, 67, 64, 60, 60};
  std::vector<Note> notes;
  for (uint32_t i = 0; i < 16; ++i) notes.push_back({i * division, keys[i], division - 8});
  return notes;
}

// One note for every four quarters: at division 96 they start at 0, 384, 768 and 1152 and last 368
// ticks each.
std::vector<Note> bass(uint32_t division) {
  const uint8_t keys[] = {36, 43, 41, 43};
  std::vector<Note> notes;
  for (uint32_t i = 0; i < 4; ++i) notes.push_back({i * 4 * division, keys[i], 4 * division - 16});
  return notes;
}

// Kick on even beats, snare on odd ones, and a hi-hat on each beat and half beat: at division 96,
// hats at 0, 48, 96 and so on. The closing cymbal at beat 15 is appended out of time order, so
// callers must sort.
std::vector<Note> drum_pattern(uint32_t division) {
  std::vector<Note> notes;
  for (uint32_t beat = 0; beat < 16; ++beat) {
    notes.push_back({beat * division, beat % 2 == 0 ? uint8_t(36) : uint8_t(38), division / 4});
    notes.push_back({beat * division, 42, division / 4});
    notes.push_back({beat * division + division / 2, 42, division / 4});
  }
  notes.push_back({15 * division, 49, division});
  return notes;
}

// A Type 0 piece: melody, bass and drums on one track, a tempo change and a meter change.
Bytes morning_song() {
  const uint32_t division = 96;
  SmfBuilder b(0, division);
  b.track().text(0, 0x03, "Morning Song").text(0, 0x02, "Demonstration piece");
  // Tempo is in microseconds per quarter, so 500000 is 120 beats per minute. The last number of
  // the time signature is a power of two: 4, 2 means 4/4.
  b.tempo(0, 500000).time_signature(0, 4, 2).key_signature(0, 0, false);
  b.program(0, 0, 0).program(0, 1, 32).control(0, 0, 7, 100).control(0, 1, 7, 90).control(0, DRUMS, 7, 110);
  b.control(0, 0, 10, 40).control(0, 1, 10, 80);
  // One track, so every channel's events are merged by time into it.
  struct Event {
    uint32_t at;
    uint8_t channel, key, velocity;
  };
  std::vector<Event> events;
  auto add = [&](uint8_t channel, const std::vector<Note>& notes, uint8_t velocity) {
    for (const Note& n : notes) {
      events.push_back({n.at, channel, n.key, velocity});
      events.push_back({n.at + n.length, channel, n.key, 0});
    }
  };
  add(0, melody(division), 90);
  add(1, bass(division), 80);
  add(DRUMS, drum_pattern(division), 100);
  // Each part was added whole, so without this sort the gaps below would run backwards and wrap.
  std::stable_sort(events.begin(), events.end(), [](const Event& a, const Event& c) { return a.at < c.at; });
  uint32_t now = 0;
  const char* words[] = {"Sun ", "is ", "ri", "sing, ", "wake ", "up ", "and ", "sing "};
  size_t word = 0;
  bool tempo_changed = false, meter_changed = false;
  for (const Event& e : events) {
    // The change goes in ahead of the first event at or after its tick, and takes part of that
    // event's gap. Here the melody's release at 760 comes before tick 768, so the tempo gets a gap
    // of 8 and the note that follows gets 0.
    if (!tempo_changed && e.at >= 8 * division) {
      b.tempo(8 * division - now, 428571);  // 140 beats per minute from bar 3
      now = 8 * division;
      tempo_changed = true;
    }
    if (!meter_changed && e.at >= 12 * division) {
      b.time_signature(12 * division - now, 3, 2);
      now = 12 * division;
      meter_changed = true;
    }
    // Words go on melody note-ons at every second beat, 0 to 14, which uses up the eight words.
    // The lyric takes the gap and leaves 0 for its note.
    if (e.channel == 0 && e.velocity > 0 && word < 8 && e.at % (2 * division) == 0) {
      b.text(e.at - now, 0x05, words[word++]);
      now = e.at;
    }
    b.note_on(e.at - now, e.channel, e.key, e.velocity);
    now = e.at;
  }
  b.end_of_track(division);
  return b.bytes();
}

// A Type 1 piece: a conductor track, named instrument tracks and a drum track on channel 10.
Bytes evening_blues() {
  const uint32_t division = 120;
  SmfBuilder b(1, division);
  b.track().text(0, 0x03, "Evening Blues").tempo(0, 600000).time_signature(0, 4, 2);
  // Gaps add up: the marker and tempo fall at 960, the change to 6/8 at 1440 and the end of the
  // track at 2160.
  b.text(8 * division, 0x06, "Bridge").tempo(0, 545455).time_signature(4 * division, 6, 3).end_of_track(6 * division);

  // Each track of a Type 1 file counts time from its own start, so now goes back to 0 before each
  // one.
  uint32_t now = 0;
  b.track().text(0, 0x03, "Piano").text(0, 0x04, "Grand Piano").program(0, 0, 1).control(0, 0, 64, 127);
  add_notes(b, 0, melody(division), 85, now);
  // The pedal pressed at the start is released at the tick of the last note-off, where add_notes
  // left the track.
  b.control(0, 0, 64, 0).end_of_track(division);

  now = 0;
  b.track().text(0, 0x03, "Bass").program(0, 1, 33);
  add_notes(b, 1, bass(division), 95, now);
  b.pitch_wheel(0, 1, 0, 64).end_of_track(division);

  now = 0;
  b.track().text(0, 0x03, "Drums");
  add_notes(b, DRUMS, drum_pattern(division), 100, now);
  b.end_of_track(division);

  now = 0;
  b.track().text(0, 0x03, "Voice").program(0, 2, 53);
  std::vector<Note> voice = {{0, 67, 230}, {240, 69, 230}, {480, 67, 470}, {960, 64, 950}};
  const char* words[] = {"Eve", "ning ", "comes ", "down "};
  for (size_t i = 0; i < voice.size(); ++i) {
    // This track is written without sorting, so voice must stay in time order with no overlaps.
    // The second word waits 240 - 230 = 10 ticks after the first note's release.
    b.text(voice[i].at - now, 0x05, words[i]);
    now = voice[i].at;
    b.note_on(0, 2, voice[i].key, 80).note_on(voice[i].length, 2, voice[i].key, 0);
    now += voice[i].length;
  }
  b.end_of_track(division);
  return b.bytes();
}

// A Type 0 waltz in 3/4 with drums.
Bytes little_waltz() {
  const uint32_t division = 192;
  SmfBuilder b(0, division);
  b.track().text(0, 0x03, "Little Waltz").tempo(0, 400000).time_signature(0, 3, 2).program(0, 0, 40);
  uint32_t now = 0;
  std::vector<Note> notes;
  const uint8_t keys[] = {67, 71, 74, 72, 69, 66, 67, 62, 67};
  for (uint32_t i = 0; i < 9; ++i) notes.push_back({i * division, keys[i], division - 10});
  // A kick on the first beat of each three-beat bar, at 0, 576 and 1152.
  for (uint32_t bar = 0; bar < 3; ++bar) notes.push_back({bar * 3 * division, 35, division / 2});
  std::stable_sort(notes.begin(), notes.end(), [](const Note& a, const Note& c) { return a.at < c.at; });
  struct Edge {
    uint32_t at;
    uint8_t channel, key, velocity;
  };
  std::vector<Edge> edges;
  for (const Note& n : notes) {
    // The key alone tells drums from melody here, so a melody note 35 would land on the drum
    // channel.
    uint8_t channel = n.key == 35 ? DRUMS : uint8_t(0);
    edges.push_back({n.at, channel, n.key, 90});
    edges.push_back({n.at + n.length, channel, n.key, 0});
  }
  std::stable_sort(edges.begin(), edges.end(), [](const Edge& a, const Edge& c) { return a.at < c.at; });
  for (const Edge& e : edges) {
    b.note_on(e.at - now, e.channel, e.key, e.velocity);
    now = e.at;
  }
  b.end_of_track(division);
  return b.bytes();
}

// A drum map that moves the General MIDI kick, snare and hats onto a smaller kit.
Bytes small_kit_map() {
  const std::string_view description = "GM kit to a small kit: kicks 36, snares 38, hats 42";
  // 80 bytes of header, then one byte for each of the 128 notes. The description must fit in the
  // 79 bytes before the 0x1A, with blanks filling the rest.
  Bytes bytes(208, ' ');
  for (size_t i = 0; i < description.size(); ++i) bytes[i] = static_cast<uint8_t>(description[i]);
  bytes[79] = 0x1A;
  // Each note first maps to itself, so this has to come before the exceptions: map(35, 36) then
  // puts 36 in byte 115, while note 36 stays as it is.
  for (int n = 0; n < 128; ++n) bytes[80 + static_cast<size_t>(n)] = static_cast<uint8_t>(n);
  auto map = [&](int from, int to) { bytes[80 + from] = static_cast<uint8_t>(to); };
  map(35, 36);
  map(40, 38);
  map(44, 42);
  map(46, 42);
  map(57, 49);
  return bytes;
}

bool write_if_missing(const std::filesystem::path& folder, const char* name, const Bytes& bytes) {
  std::filesystem::path path = folder / name;
  // An existing path counts as success whatever it holds, so running the tool again keeps a
  // changed file.
  if (std::filesystem::exists(path)) return true;
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: korvane_demo_files FOLDER\n");
    return 2;
  }
  std::filesystem::path folder = argv[1];
  std::error_code error;
  // The error is not looked at here: a folder that could not be made shows up when the first file
  // fails to open.
  std::filesystem::create_directories(folder, error);
  // The chain stops at the first failure, so later files are then neither built nor written.
  bool ok = write_if_missing(folder, "MORNING.MID", morning_song()) &&
            write_if_missing(folder, "BLUES.MID", evening_blues()) &&
            write_if_missing(folder, "WALTZ.MID", little_waltz()) &&
            write_if_missing(folder, "SMALLKIT.DRM", small_kit_map());
  if (!ok) {
    std::fprintf(stderr, "korvane_demo_files: cannot write the files in %s\n", argv[1]);
    return 1;
  }
  return 0;
}
