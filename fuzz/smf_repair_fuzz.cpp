// libFuzzer target: any bytes checked and repaired. Nothing may crash, hang
// or read outside the file, and whatever repair writes is a file that check
// finds no error in and that repair gives back unchanged.
//
// Seeded by fuzz/corpus/smf_reader, whose files the tests also repair.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "repair/smf_repair.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::span<const uint8_t> bytes(data, size);
  check_smf(bytes);
  RepairResult repaired = repair_smf(bytes, {.end_notes = (size & 1) != 0});
  if (!repaired.repaired) return 0;
  if (check_smf(repaired.bytes).has_error()) std::abort();
  if (repair_smf(repaired.bytes).bytes != repaired.bytes) std::abort();
  return 0;
}
