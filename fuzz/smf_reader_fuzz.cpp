// libFuzzer target: any bytes, read as a Standard MIDI File, walked with the
// readers and described event by event. Nothing may crash, hang or read
// outside the file.
//
// fuzz/corpus/smf_reader holds the seeds written with SmfBuilder (seed-*,
// one per kind of damage or event family) and the inputs that a run seeded
// only by them added to their coverage, chosen with
//   build-fuzz/smf_reader_fuzz -set_cover_merge=1 -use_counters=0 NEW_DIR fuzz-out/smf_reader
// into a directory that already holds the seeds. The tests replay every file.
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

#include "console/platform/scripted_console.h"
#include "platform/posix_files.h"
#include "support/smf_reader_drive.h"

namespace {

// The directory the inputs are written to, made once for the fuzzer's run.
const std::string& work_directory() {
  static const std::string directory = [] {
    std::string templ = (std::filesystem::temp_directory_path() / "korvane-fuzz-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    return templ;
  }();
  return directory;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = work_directory() + "/FUZZ.MID";
  FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);

  ScriptedConsole console;
  PosixFileServices files(work_directory());
  DropPrinter printer;
  Program p(console, files, printer);
  try {
    drive_smf_file(p, "FUZZ.MID", DriveLimits{32, 20000});
  } catch (const ProgramEnd&) {
    std::abort();  // a file error: none may come from reading a file that exists
  }
  return 0;
}
