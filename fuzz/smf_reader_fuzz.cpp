// libFuzzer target: any bytes, read as a Standard MIDI File and walked event
// by event with the readers. Nothing may crash, hang or read outside the file.
//
// fuzz/corpus/smf_reader holds the seeds written with SmfBuilder (seed-*,
// one per kind of damage or event family) and the inputs that a run seeded
// only by them added to their coverage, chosen with
//   build-fuzz/smf_reader_fuzz -set_cover_merge=1 -use_counters=0 NEW_DIR fuzz-out/smf_reader
// into a directory that already holds the seeds. The tests replay every file.
#include <cstddef>
#include <cstdint>

#include "support/smf_reader_drive.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  DriveRecords records;
  drive_smf_bytes(records, data, size, DriveLimits{32, 20000});
  return 0;
}
