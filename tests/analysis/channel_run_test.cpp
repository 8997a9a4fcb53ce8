// The scans read runs of channel messages straight from the loaded block and
// every other event on its own. What they find must not depend on where a run
// starts or stops: at a block's end, at a chunk's end, at a meta or system
// exclusive event, at a system common message.
#include <gtest/gtest.h>

#include <string>

#include "analysis/file_scan.h"
#include "engine/open_file.h"
#include "smf/smf_builder.h"
#include "support/test_open_file.h"

namespace {

class CountingEffects final : public EventEffects {
 public:
  void beep() override { ++beeps; }
  void echo_scanned_meta_line(const Text&) override {}
  void echo_copied_meta_line(const Text&) override {}
  int beeps = 0;
};

// A scanned file with the filters' start values: Other Controllers are not counted.
struct Scan {
  explicit Scan(const Bytes& bytes) {
    set_filter_start_values(file.filters);
    EXPECT_TRUE(file.take_bytes(bytes.data(), bytes.size()));
    scan_file(file, nullptr);
  }
  CountingEffects effects;
  OpenFile file{effects};
};

// Everything a scan leaves that a later step reads, with the stream's
// position counted from shift bytes on.
std::string facts(const Scan& scan, int32_t shift) {
  const OpenFile& f = scan.file;
  std::string s;
  auto add = [&s](const char* name, int64_t value) { s += std::string(name) + " " + std::to_string(value) + "\n"; };
  for (int k = 0; k <= 17; ++k) {
    const TrackSummary& slot = f.summary.slots[k];
    s += "slot " + std::to_string(k) + ":\n";
    add("  notes", slot.notes);
    add("  events", slot.events);
    add("  channel", slot.channel);
    add("  program", slot.program);
    add("  end tick", slot.end_tick);
    add("  fits", slot.roland_fit * 2 + slot.yamaha_fit);
    add("  song events", slot.holds_song_events);
    add("  channel messages", slot.has_channel_messages);
  }
  add("track notes", f.track.note_counter);
  add("track events", f.track.event_counter);
  add("track program", f.track.first_program);
  add("track fits", f.track.roland_fit * 2 + f.track.yamaha_fit);
  for (int k = 1; k <= CATEGORY_COUNT; ++k)
    if (f.results.category_used[k]) add("category used", k);
  add("measures", f.results.measure_count);
  add("tempo", f.results.first_tempo);
  add("tick", f.meter.current_tick);
  add("status", f.event.status);
  add("last channel status", f.event.last_channel_status);
  add("first byte", f.event.first_byte);
  add("data", f.event.data1 * 256 + f.event.data2);
  add("last note", f.event.last_note);
  add("position", f.input.position - shift);
  add("beeps", scan.effects.beeps);
  return s;
}

// Every kind of event, over more than two blocks of the scan, after a system
// exclusive message of pad bytes more that moves every later event pad bytes
// on and reads the same whatever its length; with the notes
// (Note Ons above velocity 0) by channel and the beeps (notes named outside
// the piano's keys) that were written.
struct Song {
  Bytes bytes;
  int32_t notes[16] = {};
  int beeps = 0;
};

Song mixed_song(uint16_t format, int pad, int repeats) {
  Song song;
  auto named = [&song](uint8_t note) { song.beeps += note < 21 || note > 108 ? 1 : 0; };
  SmfBuilder b(format, 96);
  // A data byte before any status is an orphan pair.
  Bytes padding(static_cast<size_t>(pad), 0x11);
  padding.push_back(0xF7);
  b.track().event(0, "3C 40").sysex(0, padding);
  for (int r = 0; r < repeats; ++r) {
    const auto channel = static_cast<uint8_t>(r % 16);
    const auto note = static_cast<uint8_t>(r % 128);
    b.note_on(r % 3 == 0 ? 200 : 10, channel, note, 64).event(0, Bytes{note, 0});  // ended under running status
    ++song.notes[channel];
    named(note);
    named(note);
    if (r % 13 == 0) {
      b.text(0, 6, "mark").event(0, Bytes{note, 50});  // the channel status goes on after a meta event
      ++song.notes[channel];
      named(note);
    }
    b.note_on(0, 9, 36, 90).note_off(5, 9, 36);
    ++song.notes[9];
    b.control(0, channel, 7, 100).control(0, channel, 2, 5).control(1, channel, 64, 127);  // 2: Other Controllers
    b.pitch_wheel(1, channel, 0, 64).event(1, "10 40");
    if (r % 7 == 0) b.program(0, channel, static_cast<uint8_t>(r % 128)).channel_pressure(2, channel, 30);
    if (r % 11 == 0) {
      b.key_pressure(0, channel, note, 9).event(0, "F6").note_on(0, channel, 61, 1);
      named(note);
      ++song.notes[channel];
    }
    if (r % 17 == 0) b.sysex(0, hex_bytes("43 10 F7")).tempo(0, 400000 + static_cast<uint32_t>(r));
  }
  song.bytes = b.end_of_track().bytes();
  return song;
}

}  // namespace

TEST(ChannelRun, WhereTheBlocksEndChangesNothing) {
  for (uint16_t format : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(format);
    // About 70 bytes a repeat: the scan's blocks of 10000 bytes end at every place in an event.
    const Song song = mixed_song(format, 0, 400);
    const Scan first(song.bytes);
    const std::string expected = facts(first, 0);
    for (int pad = 1; pad <= 12; ++pad) {
      SCOPED_TRACE(pad);
      EXPECT_EQ(facts(Scan(mixed_song(format, pad, 400).bytes), pad), expected);
    }
    const OpenFile& f = first.file;
    int32_t notes = 0;
    for (int c = 0; c < 16; ++c) {
      notes += song.notes[c];
      if (format == 0) {
        EXPECT_EQ(f.summary.slots[c].notes, song.notes[c]) << c;
      }
    }
    EXPECT_EQ(f.track.note_counter, notes);
    if (format == 1) {
      EXPECT_EQ(f.summary.slots[1].notes, notes);
    }
    EXPECT_EQ(first.effects.beeps, song.beeps);
    EXPECT_TRUE(f.results.category_used[CATEGORY_OTHER_CONTROLLERS]);
    EXPECT_TRUE(f.results.category_used[CATEGORY_KEY_PRESSURE]);
  }
}

// A track whose chunk ends inside its events is read up to the first event
// that starts at the chunk's end or runs past it; the events that start
// before the end set the track's end tick. Cut at every place of an event,
// in the middle of a block and where the scan's first block ends.
TEST(ChannelRun, AChunkThatEndsInsideARunEndsItsTrackThere) {
  constexpr int NOTES = 3000;  // 4 bytes each: over a block of 10000
  for (uint16_t format : {uint16_t{0}, uint16_t{1}}) {
    SCOPED_TRACE(format);
    for (uint32_t whole : {1000u, 2494u}) {
      for (uint32_t part = 0; part < 12; ++part) {
        const uint32_t length = 4 * whole + part;
        SCOPED_TRACE(length);
        SmfBuilder b(format, 96);
        b.track().chunk_length(length);
        for (int k = 0; k < NOTES; ++k) b.note_on(1, 3, 60, 64);
        const Scan scan(b.end_of_track().bytes());
        // Event k starts 4 k bytes into the chunk, at tick k + 1.
        const auto read = static_cast<int32_t>(length / 4 + 1);
        const auto started_before_end = static_cast<int32_t>((length + 3) / 4);
        const TrackSummary& slot = scan.file.summary.slots[format == 0 ? 3 : 1];
        EXPECT_EQ(slot.notes, read);
        EXPECT_EQ(scan.file.meter.current_tick, read);
        if (format == 1) {
          EXPECT_EQ(slot.end_tick, started_before_end);
        }
      }
    }
  }
}

// The printed listing reads runs of channel messages as the scans do.
TEST(ChannelRun, WhereTheBlocksEndChangesNoListingLine) {
  auto listing = [](int pad) {
    TestOpenFile r;
    EXPECT_TRUE(r.open_bytes(mixed_song(1, pad, 400).bytes));
    StringListingOutput out;
    r.write_printed_listing(Text("SONG"), out);
    return out.bytes;
  };
  const std::string expected = listing(0);
  EXPECT_GT(expected.size(), 100000u);
  for (int pad = 1; pad <= 12; ++pad) {
    SCOPED_TRACE(pad);
    EXPECT_EQ(listing(pad), expected);
  }
}
