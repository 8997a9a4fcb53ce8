// Files that other readers read although their header is not the plain one:
// a header chunk longer than 6 bytes, and a RIFF "RMID" file around a
// Standard MIDI File. Each is listed and converted exactly as the plain file.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "shell/shell.h"
#include "smf/smf_builder.h"
#include "smf/smf_file.h"
#include "support/test_program.h"

namespace {

const Bytes TYPE0 = SmfBuilder(0, 96)
                        .track()
                        .tempo(0, 500000)
                        .text(0, 3, "Song")
                        .program(0, 0, 5)
                        .note_on(0, 0, 60, 64)
                        .note_on(0, 9, 36, 100)
                        .note_off(96, 0, 60)
                        .note_off(0, 9, 36)
                        .end_of_track()
                        .bytes();

const Bytes TYPE1 = SmfBuilder(1, 96)
                        .track()
                        .tempo(0, 500000)
                        .time_signature(0, 3, 2)
                        .end_of_track()
                        .track()
                        .text(0, 3, "Piano")
                        .note_on(0, 0, 60, 64)
                        .note_off(96, 0, 60)
                        .end_of_track()
                        .track()
                        .note_on(0, 9, 36, 100)
                        .note_off(48, 9, 36)
                        .end_of_track()
                        .bytes();

void put_le32(Bytes& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// The header chunk made longer by extra bytes after its six.
Bytes with_longer_header(const Bytes& smf, const Bytes& extra) {
  Bytes out(smf.begin(), smf.begin() + 14);
  uint32_t length = 6 + static_cast<uint32_t>(extra.size());
  for (int i = 0; i < 4; ++i) out[4 + static_cast<size_t>(i)] = static_cast<uint8_t>(length >> (8 * (3 - i)));
  out.insert(out.end(), extra.begin(), extra.end());
  out.insert(out.end(), smf.begin() + 14, smf.end());
  return out;
}

struct RiffChunk {
  std::string tag;
  Bytes data;
};

// A RIFF "RMID" file of the chunks given, each padded to an even length.
Bytes rmid(const std::vector<RiffChunk>& chunks) {
  Bytes body = {'R', 'M', 'I', 'D'};
  for (const RiffChunk& chunk : chunks) {
    body.insert(body.end(), chunk.tag.begin(), chunk.tag.end());
    put_le32(body, static_cast<uint32_t>(chunk.data.size()));
    body.insert(body.end(), chunk.data.begin(), chunk.data.end());
    if (chunk.data.size() % 2 == 1) body.push_back(0);
  }
  Bytes out = {'R', 'I', 'F', 'F'};
  put_le32(out, static_cast<uint32_t>(body.size()));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

struct Worked {
  std::string printed;
  std::map<std::string, std::string> outputs;
};

// Lists the file as SONG.MID to the printer, then converts it in automatic mode.
Worked work_on(const Bytes& file) {
  Worked worked;
  {
    TestProgram t;
    t.dir.write_file("SONG.MID", file);
    t.keys.type(" 2\rY\x1b\x1bY");  // the information screen, F2, the file, the printer; Esc, Esc, exit
    EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
    worked.printed = t.printer.output;
  }
  TestProgram t(3, {"/CM"});
  t.dir.write_file("SONG.MID", file);
  t.keys.type(" \r");  // the information screen; Enter takes the output name offered
  EXPECT_EQ(run_until_end(t.p(), [&] { run_program(t.p()); }), 0);
  for (const std::string& name : t.dir.names())
    if (name != "SONG.MID") worked.outputs[name] = t.dir.read_file(name);
  return worked;
}

struct Variant {
  const char* name;
  Bytes (*make)(const Bytes& smf);
};

const Variant VARIANTS[] = {
    // Bytes that look like an empty track chunk: a walk that started at byte 14 would read them as track 1.
    {"a header of 14 bytes", [](const Bytes& smf) { return with_longer_header(smf, hex_bytes("4D54726B 00000000")); }},
    {"a header of 7 bytes", [](const Bytes& smf) { return with_longer_header(smf, hex_bytes("FF")); }},
    {"a RIFF file of one data chunk",
     [](const Bytes& smf) {
       return rmid({{"data", smf}});
     }},
    {"a RIFF file with an odd-sized LIST chunk before its data and one after",
     [](const Bytes& smf) {
       return rmid({{"LIST", hex_bytes("494E464F 49 4E 41")}, {"data", smf}, {"DISP", hex_bytes("01000000")}});
     }},
    {"a RIFF file around a longer header",
     [](const Bytes& smf) {
       return rmid({{"data", with_longer_header(smf, hex_bytes("00 00 00 00"))}});
     }},
};

}  // namespace

TEST(HeaderVariants, ListedAndConvertedAsThePlainFile) {
  for (const Bytes* smf : {&TYPE0, &TYPE1}) {
    SCOPED_TRACE(smf == &TYPE0 ? "Type 0" : "Type 1");
    Worked plain = work_on(*smf);
    ASSERT_NE(plain.printed.find("Standard Midi File Type: "), std::string::npos);
    ASSERT_EQ(plain.outputs.size(), 1u);
    for (const Variant& v : VARIANTS) {
      SCOPED_TRACE(v.name);
      Worked worked = work_on(v.make(*smf));
      EXPECT_EQ(worked.printed, plain.printed);
      EXPECT_EQ(worked.outputs, plain.outputs) << "a plain Standard MIDI File";
    }
  }
}

TEST(HeaderVariants, TheStreamHoldsTheMidiFileAlone) {
  for (const Variant& v : VARIANTS) {
    SCOPED_TRACE(v.name);
    TestProgram t;
    Bytes file = v.make(TYPE1);
    t.dir.write_file("SONG.MID", file);
    IoFailure failure;
    ASSERT_EQ(stream_open_smf(t.p().file.input, t.p().file.header, t.p().files, "SONG.MID", failure),
              SmfOpening::Opened);
    ASSERT_FALSE(failed(failure));
    uint32_t header_length = t.p().file.input.bytes[7];
    EXPECT_EQ(t.p().file.input.bytes[0], 'M') << "position 0 is the MThd";
    EXPECT_EQ(t.p().file.header.first_chunk_position, static_cast<int32_t>(8 + header_length));
    EXPECT_EQ(t.p().file.input.file_size, static_cast<int32_t>(TYPE1.size() + header_length - 6));
    EXPECT_EQ(t.p().file.header.track_count, 3);
    EXPECT_EQ(stream_position(t.p().file.input), 14);
    set_file_defaults(t.p().file.summary, t.p().file.walk, t.p().file.meter, t.p().file.results, t.p().file.header);
    EXPECT_EQ(t.p().file.walk.next_chunk_position, t.p().file.header.first_chunk_position) << "the walks start there";
    check_io(stream_close(t.p().file.input, t.p().files));
  }
}
