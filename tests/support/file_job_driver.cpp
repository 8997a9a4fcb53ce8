#include "support/file_job_driver.h"

#include <string>

#include "shell/shell.h"
#include "support/test_program.h"

namespace {

void run_with_keys(const std::string& bytes, const std::vector<std::string>& words, const std::string& keys,
                   bool keep_outputs, FileJobRun& run) {
  TestProgram t(3, words);
  t.dir.write_file("FUZZ.MID", bytes);
  t.keys.type(keys);
  try {
    run_as_program(t.p(), [&] { run_program(t.p()); });
  } catch (const ProgramEnd&) {
    ++run.exits;
  } catch (const ScriptExhausted&) {
    ++run.scripts_ended;
  }
  run.printed += t.printer.output.size();
  for (const std::string& name : t.dir.names()) {
    if (name == "FUZZ.MID") continue;
    std::string output = t.dir.read_file(name);
    run.written += output.size();
    if (keep_outputs) run.outputs.push_back(output);
  }
}

}  // namespace

FileJobRun drive_file_job(const uint8_t* data, size_t size, bool keep_outputs) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  FileJobRun run;
  // The information screen, F2, the first file; then the screen listing a few screenfuls at a time.
  run_with_keys(bytes, {}, " 2\rN" + std::string(40, ' ') + "\x1b\x1b\x1bY", keep_outputs, run);
  // The same file to the printer.
  run_with_keys(bytes, {}, " 2\rY\x1b\x1bY", keep_outputs, run);
  // Converted in automatic mode: the information screen, then Enter at the name prompt.
  run_with_keys(bytes, {"/CM"}, " \r", keep_outputs, run);
  return run;
}
