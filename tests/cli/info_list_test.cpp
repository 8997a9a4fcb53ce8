// info and list over small files: the summary parsed back from its JSON and
// checked against the scans' own records, and the listing in its three forms.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "cli/cli_fixtures.h"
#include "cli/cli_run.h"
#include "platform/cp437.h"
#include "support/test_open_file.h"
#include "support/test_program.h"

namespace {

// One line per file and per row, in the order info writes them.
std::string rows_from_scan(const std::string& path, const Bytes& bytes) {
  // The scan runs here directly on the bytes, so the expected rows do not pass through the command
  // or its JSON. Field order and spacing must match what PARSE_BACK prints, since the two texts
  // are compared whole.
  TestOpenFile own;
  EXPECT_TRUE(own.open_bytes(bytes));
  own.results.measure_count = 0;
  scan_file(own, nullptr);
  std::string out = path + " " + std::to_string(own.header.format) + " " + std::to_string(own.header.track_count) +
                    " " + std::to_string(own.header.division) + " " + std::to_string(own.results.first_tempo) + " " +
                    std::to_string(own.results.measure_count) + " [";
  // Categories count from 1 and each is followed by a comma, the last one too, as the script's
  // join writes them: 1 and 7 give "[1,7,]".
  for (int k = 1; k <= 16; ++k)
    if (own.results.category_used[k]) out += std::to_string(k) + ",";
  out += "]\n";
  // None, True and False are spelled as Python prints null and booleans read from JSON. A Type 0
  // row stands for a channel and so has one by definition; in other files a track without channel
  // messages gets None.
  auto row = [&](int first, const TrackSummary& s) {
    const bool has_channel = own.header.format == 0 || s.has_channel_messages;
    std::string description = s.description.str();
    while (!description.empty() && description.back() == ' ') description.pop_back();
    out += "  " + std::to_string(first) + " " + (has_channel ? std::to_string(s.channel + 1) : "None") + " " +
           (s.program == NO_PROGRAM ? std::string("None") : std::to_string(s.program)) + " " + std::to_string(s.notes) +
           " " + std::to_string(s.events);
    // Only Type 1 rows carry a description and the fits, matching the script's branch for rows
    // whose track is not null. A track without notes counts as fitting neither, whatever its flags
    // say.
    if (own.header.format == 1)
      out += " " + description + " " + (s.notes > 0 && s.roland_fit ? "True" : "False") + " " +
             (s.notes > 0 && s.yamaha_fit ? "True" : "False");
    out += "\n";
  };
  // Type 0 slots are indexed by channel from 0, with unused ones marked NO_CHANNEL; otherwise
  // slots are indexed by track from 1. The script prints channel - 1 for Type 0 to arrive at the
  // same first number.
  if (own.header.format == 0) {
    for (int c = 0; c < 16; ++c)
      if (own.summary.slots[c].channel != NO_CHANNEL) row(c, own.summary.slots[c]);
  } else {
    for (int t = 1; t <= own.header.track_count; ++t) row(t, own.summary.slots[t]);
  }
  return out;
}

// Python's print sets a space between its arguments, so the leading ' ' gives the two-space indent
// of rows_from_scan: ' ', 0, 1, 5, 1, 2 becomes "  0 1 5 1 2".
const char* PARSE_BACK =
    "import json, sys\n"
    "for line in open(sys.argv[1], encoding='utf-8'):\n"
    "    o = json.loads(line)\n"
    "    cats = ''.join(str(k) + ',' for k in o['categories'])\n"
    "    print(o['path'], o['format'], o['tracks'], o['division'], o['tempo'], o['measures'], '[' + cats + ']')\n"
    "    for r in o['rows']:\n"
    "        if r['track'] is None:\n"
    "            print(' ', r['channel'] - 1, r['channel'], r['program'], r['notes'], r['events'])\n"
    "        else:\n"
    "            print(' ', r['track'], r['channel'], r['program'], r['notes'], r['events'], r['description'],\n"
    "                  r['roland_fit'], r['yamaha_fit'])\n";

}  // namespace

TEST(CliInfo, JsonParsedBackHoldsWhatTheScansFound) {
  TempDirectory dir;
  std::vector<std::pair<std::string, std::string>> files = {
      {"zero.mid", type0_fixture()}, {"one.mid", type1_fixture()}, {"drums.mid", type1_fixture(3)}};
  // With two jobs the files may finish in any order, yet the expected text is joined in argument
  // order, so the output has to keep that order.
  std::vector<std::string> words = {"info", "--json", "-j", "2"};
  std::string expected;
  for (const auto& [name, bytes] : files) {
    dir.write_file(name, bytes);
    words.push_back(dir.path() + "/" + name);
    expected += rows_from_scan(words.back(), Bytes(bytes.begin(), bytes.end()));
  }
  CliRun info = run_cli_here(words);
  ASSERT_EQ(info.exit_code, 0) << info.err;
  dir.write_file("info.json", info.out);
  dir.write_file("parse.py", std::string(PARSE_BACK));
  CliRun parsed = run_shell(dir.path(), "python3 parse.py info.json");
  ASSERT_EQ(parsed.exit_code, 0) << parsed.err;
  EXPECT_EQ(parsed.out, expected);
  // What the fixtures hold, so that a scan gone wrong does not pass unseen.
  EXPECT_NE(parsed.out.find("  0 1 5 1 2\n"), std::string::npos) << "channel 1: program 5, 1 note, 2 other events";
  // Track 3 on channel 10: no program, 2 notes, 1 other event, and a fit for Roland but not
  // Yamaha.
  EXPECT_NE(parsed.out.find("  3 10 None 2 1 Drums True False\n"), std::string::npos) << parsed.out;
  EXPECT_NE(parsed.out.find("zero.mid 0 1 96 100 "), std::string::npos) << "tempo 600000 us is 100";
  EXPECT_NE(parsed.out.find("  1 None None 0 0 Song False False\n"), std::string::npos) << "a track without channel";
}

TEST(CliInfo, TextAlignsOneRowPerTrackOrChannel) {
  TempDirectory dir;
  dir.write_file("one.mid", type1_fixture());
  dir.write_file("zero.mid", type0_fixture());
  CliRun info = run_cli_here({"info", dir.path() + "/one.mid", dir.path() + "/zero.mid"});
  ASSERT_EQ(info.exit_code, 0) << info.err;
  // The lengths follow from tempo and division. At tempo 120 a quarter note lasts 0.5 s, so 1.75 s
  // is 3.5 quarters or 420 ticks of 120; at tempo 100 it lasts 0.6 s, so 1.80 s is 3 quarters or
  // 288 ticks of 96. Only Type 1 has the Track, Fit and Description columns.
  EXPECT_EQ(info.out, dir.path() + "/one.mid\n" +
                          "  Type 1, 3 tracks, division 120 ppq, tempo 120, 2 measures, length 0:01.75\n"
                          "  Tempo map: 120 at 0:00.00\n"
                          "  Track  Chan  Prog   Notes  Events  Fit            Description\n"
                          "      1    --    --       0       0                Song\n"
                          "      2     1     1       1       2  Yamaha        Piano\n"
                          "      3    10    --       2       1  Roland        Drums\n"
                          "  Controllers: ProgChng SusPed PtchBend\n" +
                          dir.path() + "/zero.mid\n" +
                          "  Type 0, 1 tracks, division 96 ppq, tempo 100, 1 measures, length 0:01.80\n"
                          "  Tempo map: 100 at 0:00.00\n"
                          "  Chan  Prog   Notes  Events\n"
                          "     1     5       1       2\n"
                          "     2    --       1       1\n"
                          "    10    --       1       0\n"
                          "  Controllers: ProgChng VolPed Others\n");
}

// The printer's two forms of a listing: the bytes, and the UTF-8 text with the line ends as they are.
struct BothForms final : ListingOutput {
  std::string bytes;
  std::string utf8;
  void write(std::string_view text) override {
    bytes.append(text);
    write_cp437_as_utf8(text, [&](std::string_view s) {
      utf8.append(s);
      return 0;
    });
  }
  // Line ends and form feeds go into both strings unchanged, past the conversion in write, which
  // turns control codes such as \x07 into glyphs.
  void line_end() override { bytes += '\n', utf8 += '\n'; }
  void form_feed() override { bytes += '\f', utf8 += '\f'; }
};

// The name is the title printed at the head of the listing. Callers pass the file's name in
// capitals without its extension, as the command is expected to derive it: "Take two.Mid" gives
// "TAKE TWO".
BothForms printed_forms(const Bytes& bytes, const char* name) {
  TestOpenFile own;
  EXPECT_TRUE(own.open_bytes(bytes));
  BothForms printer;
  own.write_printed_listing(Text(name), printer);
  return printer;
}

TEST(CliList, GivesThePrintersBytesAsUtf8RawOrDecoded) {
  TempDirectory dir;
  // The bytes are chosen to tell the character sets apart: \x82 is é in code page 437 but a
  // control code in Latin-1, while \xE9 is Θ in the first and é in the second.
  const std::string text = "Caf\x82 \xE9\x07";
  Bytes bytes =
      SmfBuilder(0, 96).track().text(0, 1, text).note_on(0, 0, 60, 64).note_off(96, 0, 60).end_of_track().bytes();
  dir.write_file("Take two.Mid", std::string(bytes.begin(), bytes.end()));
  const BothForms printer = printed_forms(bytes, "TAKE TWO");
  const std::string& utf8 = printer.utf8;

  std::string path = dir.path() + "/Take two.Mid";
  CliRun plain = run_cli_here({"list", path});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  EXPECT_EQ(plain.out, utf8);
  EXPECT_EQ(plain.out.rfind(" TAKE TWO   Standard Midi File Type: 0", 0), 0u) << plain.out.substr(0, 60);
  EXPECT_NE(plain.out.find("Caf\xC3\xA9 \xCE\x98\xE2\x80\xA2"), std::string::npos) << "code page 437: é, Θ, •";

  CliRun raw = run_cli_here({"list", "--raw", path});
  EXPECT_EQ(raw.out, printer.bytes);

  CliRun latin1 = run_cli_here({"list", "--charset", "latin1", path});
  EXPECT_NE(latin1.out.find("Caf\xC3\xA9 \xC3\xA9\xE2\x80\xA2"), std::string::npos)
      << "latin1: the C1 code shows as its code page 437 glyph, \\xE9 is é";

  // Naming the same file twice shows that -o collects the listings one after the other in a single
  // file, and that nothing goes to standard output.
  CliRun to_file = run_cli_here({"list", "-o", dir.path() + "/listing.txt", path, path});
  EXPECT_EQ(to_file.exit_code, 0) << to_file.err;
  EXPECT_EQ(to_file.out, "");
  EXPECT_EQ(dir.read_file("listing.txt"), utf8 + utf8);
}

// A listing many times the output's buffer, its channel lines written in
// place and texts with bytes beyond ASCII between them, is the printer's
// listing byte for byte in either form.
TEST(CliList, ALongListingIsThePrintersListing) {
  TempDirectory dir;
  SmfBuilder b(1, 96);
  b.track().tempo(0, 500000).end_of_track();
  b.track();
  // The 150000 notes run through all channels and keys, and each hundredth has velocity 0. A text
  // follows at every multiple of 997, 151 in all; as 997 shares no factor with 16, the texts fall
  // after different channels.
  for (int n = 0; n < 150000; ++n) {
    b.note_on(1, static_cast<uint8_t>(n % 16), static_cast<uint8_t>(n % 128), static_cast<uint8_t>(n % 100));
    if (n % 997 == 0) b.text(0, 1, "verse \x82\xE9 " + std::to_string(n));
  }
  const Bytes bytes = b.end_of_track().bytes();
  dir.write_file("LONG.MID", std::string(bytes.begin(), bytes.end()));
  const BothForms printer = printed_forms(bytes, "LONG");
  // Guards the test's premise: the listing must exceed 6 MiB, about 42 bytes for each note, or it
  // would no longer be a long one.
  ASSERT_GT(printer.bytes.size(), size_t{6} << 20);
  CliRun plain = run_cli_here({"list", dir.path() + "/LONG.MID"});
  EXPECT_EQ(plain.exit_code, 0) << plain.err;
  // Comparing inside EXPECT_TRUE keeps a failure from printing both strings of several megabytes.
  EXPECT_TRUE(plain.out == printer.utf8) << "the UTF-8 listings differ";
  CliRun raw = run_cli_here({"list", "--raw", dir.path() + "/LONG.MID"});
  EXPECT_TRUE(raw.out == printer.bytes) << "the raw listings differ";

  // A write that fails ends the listing there: nothing more is written, and the run fails with the reason.
  class FullSink final : public ByteSink {
   public:
    // Refuses each write with an error number and counts the calls, so the count shows whether the
    // command tried again.
    int write(std::string_view) override {
      ++writes;
      return ENOSPC;
    }
    int writes = 0;
  } full;
  StringSink err;
  CliStreams streams{full, err, false, 1};
  EXPECT_EQ(run_cli({"list", dir.path() + "/LONG.MID"}, streams), CLI_EXIT_FAILED);
  // The first refusal must be the last call. A listing this long would otherwise bring many more
  // writes, which is why the large file is used again here.
  EXPECT_EQ(full.writes, 1);
  EXPECT_NE(err.text.find("writing standard output: " + std::string(std::strerror(ENOSPC))), std::string::npos)
      << err.text;
}
