// The Type 0 and Type 1 scans without a screen: one pass over the file that
// fills the summary, the track accumulators and the file-wide results. The
// screen draws around them through a ScanObserver; other callers pass none.
#pragma once

#include <cstdint>

#include "describe/smf_records.h"

// What a scan tells as it goes, track by track; the screen shows its headings
// and counts through it. Every hook does nothing unless overridden.
class ScanObserver {
 public:
  // Before the first event of track t (a Type 0 file has the one track 1).
  virtual void track_started(int32_t t) { static_cast<void>(t); }
  // After the last event of Type 1 track t, with its counts and summary slot filled.
  virtual void track_scanned(int32_t t, const TrackSummary& slot) {
    static_cast<void>(t);
    static_cast<void>(slot);
  }

 protected:
  ~ScanObserver() = default;
};

// Type 0: slots 0-15 are the channels (channel, first program, notes, other
// events). Type 1: slots 1 to the last track walked (at most LAST_TRACK_SLOT)
// are the tracks, with their description and Roland and Yamaha fit. Both fill
// the measures, the categories used and the first tempo, 120 when the file
// sets none; the block size in force at entry is put back at the end.
void scan_type0_file(SmfRecords& file, ScanObserver* observer);
void scan_type1_file(SmfRecords& file, ScanObserver* observer);
// The scan of the header's format: Type 0 for format 0, Type 1 for any other.
void scan_file(SmfRecords& file, ScanObserver* observer);
