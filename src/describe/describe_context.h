// The records describing an event reads and counts into, and the screen
// effects the descriptions ask for. Built once per file or pass by the screen
// code, never per event.
#pragma once

#include "base/text.h"
#include "describe/channel_text.h"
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

struct DescribeContext {
  InputStream& input;
  CurrentEvent& event;
  const SmfHeader& header;
  MeterState& meter;
  MeterTable& meter_table;
  SummaryTable& summary;
  TrackAccumulators& track;
  FileResults& results;
  const FilterSet& filters;
  DescribeState& state;  // what describing a controller leaves for the copy
  EventEffects& effects;
};
