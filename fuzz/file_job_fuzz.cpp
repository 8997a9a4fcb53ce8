// libFuzzer target: the whole file job (both scans, the screen and printed
// listings, both conversions) over arbitrary bytes.
#include <cstddef>
#include <cstdint>

#include "support/file_job_driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  drive_file_job(data, size);
  return 0;
}
