/*
 * Builds a program around a scripted console, a memory printer and a temporary directory, and
 * reads back what a test leaves on screen or disk. The directory has to exist before the file
 * services take its path, and it goes with its contents when the test's program object ends.
 * Screen reads use the program's own console.
 */
#include "support/test_program.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

TempDirectory::TempDirectory() {
  std::string templ = (std::filesystem::temp_directory_path() / "korvane-test-XXXXXX").string();
  // mkdtemp puts the unique name over the X's in templ itself, hence the writable copy.
  char* made = ::mkdtemp(templ.data());
  if (made == nullptr) std::abort();
  path_ = made;
}

TempDirectory::~TempDirectory() {
  std::error_code ignored;
  // The error_code form keeps a file system error from being thrown out of the destructor.
  std::filesystem::remove_all(path_, ignored);
}

void TempDirectory::write_file(const std::string& name, const std::string& bytes) const {
  std::ofstream out(path_ + "/" + name, std::ios::binary);
  out << bytes;
}

void TempDirectory::write_file(const std::string& name, const std::vector<uint8_t>& bytes) const {
  write_file(name, std::string(bytes.begin(), bytes.end()));
}

std::string TempDirectory::read_file(const std::string& name) const {
  std::ifstream in(path_ + "/" + name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

bool TempDirectory::exists(const std::string& name) const { return std::filesystem::exists(path_ + "/" + name); }

std::vector<std::string> TempDirectory::names() const {
  std::vector<std::string> out;
  for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
  // directory_iterator promises no order, so sorting gives tests a list they can compare.
  std::sort(out.begin(), out.end());
  return out;
}

TestProgram::TestProgram(uint16_t video_mode, std::vector<std::string> words) : keys(video_mode), files(dir.path()) {
  program = std::make_unique<Program>(keys, files, printer, std::move(words));
}

std::string TestProgram::row(int r, int first, int last) const {
  return screen_row_text(program->console, r, first, last).str();
}

uint8_t TestProgram::attribute(int column, int r) const { return screen_attribute_at(program->console, column, r); }

std::string TestProgram::screen() const {
  std::string out;
  for (int r = 1; r <= SCREEN_ROWS; ++r) {
    std::string line = row(r);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    out += line;
    out += '\n';
  }
  return out;
}
