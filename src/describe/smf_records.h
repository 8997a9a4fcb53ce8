// The records of one Standard MIDI File being read: the reader, the header,
// the event just read, the meter, the summary and what the scans learn. The
// describing, scanning, listing and copying of events all read and fill them.
#pragma once

#include "base/text.h"
#include "describe/meter.h"
#include "describe/summary.h"
#include "setup/filters.h"
#include "smf/input_stream.h"
#include "smf/smf_reader.h"

// What the screens do when an event asks for it; the data code never draws.
class EventEffects {
 public:
  // A note outside the piano's keys.
  virtual void beep() = 0;
  // A scan met a sequence number or a text event: its description, on a line of its own.
  virtual void echo_scanned_meta_line(const Text& description) = 0;
  // A conversion copied a meta event: its description, on a line of its own.
  virtual void echo_copied_meta_line(const Text& description) = 0;

 protected:
  ~EventEffects() = default;
};

// Effects that do nothing: for callers without a screen.
class NoEventEffects final : public EventEffects {
 public:
  void beep() override {}
  void echo_scanned_meta_line(const Text&) override {}
  void echo_copied_meta_line(const Text&) override {}
};

struct SmfRecords {
  explicit SmfRecords(EventEffects& event_effects) : effects(event_effects) {}
  SmfRecords(const SmfRecords&) = delete;
  SmfRecords& operator=(const SmfRecords&) = delete;

  InputStream input;
  SmfHeader header;
  CurrentEvent event;
  Meter meter;
  SummaryTable summary;
  TrackAccumulators track;
  FileResults results;
  TrackWalk walk;
  FilterSet filters;  // the categories a description counts and a copy writes
  EventEffects& effects;
};
