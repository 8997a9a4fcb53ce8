// Files whose header cannot be taken are refused by every command with the
// reason, and nothing is written for them: no header bytes are made up.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/cli_run.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"

namespace {

// The reason is compared as a part of the error, which also has to name the path.
struct RefusedCase {
  const char* what;
  Bytes bytes;
  const char* reason;
};

std::string str(const Bytes& b) { return std::string(b.begin(), b.end()); }

}  // namespace

// A header is 4 bytes of tag, 4 of length and the number of bytes the length states. With the
// usual 6 that makes 14; a stated length of 0x14, or 20, makes 28, of which the file has 16. The
// track count field can hold up to 65535, but counts above 32767 are refused.
TEST(CliRefusedHeader, CutHeadersAndTooManyTracksAreRefusedWithTheReason) {
  const Bytes whole = SmfBuilder(1, 96).track().note_on(0, 0, 60, 64).end_of_track(96).bytes();
  const RefusedCase cases[] = {
      {"10 bytes of a header", Bytes(whole.begin(), whole.begin() + 10),
       "not a Standard MIDI File: 10 of the 14 bytes of its header"},
      {"the tag alone", hex_bytes("4D546864"), "not a Standard MIDI File: 4 of the 14 bytes of its header"},
      {"an empty file", Bytes{}, "not a Standard MIDI File: 0 of the 14 bytes of its header"},
      {"a header chunk of 20 bytes in a file of 16", hex_bytes("4D546864 00000014 0001 0001 0060 0000"),
       "not a Standard MIDI File: 16 of the 28 bytes of its header"},
      {"40000 tracks", SmfBuilder(1, 96).track_count(40000).track().end_of_track().bytes(),
       "40000 tracks: more than the 32767 a file may have here"},
      {"65535 tracks", SmfBuilder(0, 96).track_count(65535).track().end_of_track().bytes(),
       "65535 tracks: more than the 32767 a file may have here"},
  };
  for (const RefusedCase& c : cases) {
    TempDirectory dir;
    const std::string path = dir.path() + "/song.mid";
    dir.write_file("song.mid", str(c.bytes));
    // The three commands share the case's folder, so the check of its names would also show a file
    // left by an earlier one.
    for (const char* command : {"list", "info", "convert"}) {
      SCOPED_TRACE(std::string(c.what) + ", " + command);
      CliRun run = run_cli_here({command, path});
      EXPECT_EQ(run.exit_code, 1);
      EXPECT_EQ(run.out, "");
      EXPECT_NE(run.err.find(path), std::string::npos) << run.err;
      EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
      EXPECT_EQ(dir.names(), std::vector<std::string>{"song.mid"}) << "nothing is written";
    }
  }
}

// The lower edge of what is accepted: the 14 bytes are complete and state 0 tracks, so no track
// chunk has to follow.
TEST(CliRefusedHeader, AWholeHeaderOfFourteenBytesIsAFile) {
  TempDirectory dir;
  dir.write_file("song.mid", str(hex_bytes("4D546864 00000006 0000 0000 0060")));
  CliRun run = run_cli_here({"info", dir.path() + "/song.mid"});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_NE(run.out.find("Type 0, 0 tracks"), std::string::npos) << run.out;
}
