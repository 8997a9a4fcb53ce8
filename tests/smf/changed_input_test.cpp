// A file that another program shortens or lengthens while it is read is an
// error for that file, never a crash; once read, what happens to it later
// does not reach the reading.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "program/run_report.h"
#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "smf/smf_file.h"
#include "support/faulty_files.h"
#include "support/test_program.h"

namespace {

// Changes a file on the disk at the moment its bytes are read: the point where another program could.
class ChangingFiles : public ForwardingFileServices {
 public:
  ChangingFiles(FileServices& real, std::string path, off_t new_size)
      : ForwardingFileServices(real), path_(std::move(path)), new_size_(new_size) {}
  int read(FileHandle handle, uint8_t* buffer, int count, int& got) override {
    if (count > 14 && !changed_) {
      changed_ = true;
      EXPECT_EQ(::truncate(path_.c_str(), new_size_), 0);
    }
    return ForwardingFileServices::read(handle, buffer, count, got);
  }

 private:
  std::string path_;
  off_t new_size_;
  bool changed_ = false;
};

// A Type 0 file of about size bytes: one long system exclusive message.
Bytes song_of_size(size_t size) {
  return SmfBuilder(0, 96)
      .track()
      .sysex(0, Bytes(size, 0x11))
      .note_on(0, 0, 60, 64)
      .note_off(96, 0, 60)
      .end_of_track()
      .bytes();
}

}  // namespace

TEST(ChangedInput, AFileShortenedOrLengthenedWhileReadIsThatError) {
  struct Case {
    const char* what;
    size_t size;
    off_t new_size;
  };
  const Case cases[] = {{"small, shortened", 1000, 500},
                        {"large, shortened", 3 << 20, 1 << 20},
                        {"large, cut to nothing", 3 << 20, 0},
                        {"lengthened", 1000, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TestProgram t;
    t.dir.write_file("SONG.MID", song_of_size(c.size));
    ChangingFiles files(t.files, t.dir.path() + "/SONG.MID", c.new_size);
    Program p(t.keys, files, t.printer);
    IoFailure failure;
    EXPECT_EQ(stream_open_smf(p.file.input, p.file.header, files, "SONG.MID", failure), SmfOpening::ChangedWhileRead);
    EXPECT_FALSE(failed(failure));
    EXPECT_EQ(p.file.input.file, NO_FILE) << "the file is closed again";
  }
}

TEST(ChangedInput, AFileShortenedAfterItWasReadIsReadAsItWas) {
  TestProgram t;
  Bytes song = song_of_size(3 << 20);
  t.dir.write_file("SONG.MID", song);
  IoFailure failure;
  ASSERT_EQ(stream_open_smf(t.p().file.input, t.p().file.header, t.files, "SONG.MID", failure), SmfOpening::Opened);
  ASSERT_EQ(::truncate((t.dir.path() + "/SONG.MID").c_str(), 0), 0);
  InputStream& s = t.p().file.input;
  stream_seek(s, 0);
  Bytes read_back;
  for (size_t i = 0; i < song.size(); ++i) read_back.push_back(stream_read_byte(s));
  EXPECT_TRUE(read_back == song) << "every byte as it was when the file was opened";
  EXPECT_FALSE(failed(stream_close(s, t.files)));
}

TEST(ChangedInput, AnAutomaticRunPassesOverAChangedFileAndGoesOn) {
  TestProgram t;
  t.dir.write_file("A.MID", song_of_size(2 << 20));
  t.dir.write_file("B.MID", song_of_size(100));
  ChangingFiles files(t.files, t.dir.path() + "/A.MID", 100);
  Program p(t.keys, files, t.printer, {"/CM"});
  t.keys.type(" \r");  // the information screen, then Enter at B's output name
  EXPECT_EQ(run_until_end(p, [&] { run_program(p); }), 0);
  EXPECT_TRUE(t.dir.exists("B1.MID")) << "the run went on to the next file";
  std::string report = run_report_text(p.run_report);
  EXPECT_NE(report.find("A.MID: passed over: changed while it was read"), std::string::npos) << report;
}
