// `korvane lyrics` over small songs: the words as lines and verses, as timed
// LRC lines and as JSON with each syllable's seconds, tick and position; the
// karaoke convention of Text events and its headers; the character set
// guessed or named; a file without words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/quoting.h"
#include "cli/cli_run.h"
#include "smf/smf_builder.h"
#include "support/test_program.h"
#include "words/lyrics.h"

namespace {

// 120 beats a minute in 4/4 for the first measure, then 240 in 3/4: a quarter
// lasts 0.5 s, then 0.25 s. The syllables hold every kind of line break.
std::string lyric_song() {
  return SmfBuilder(1, 96)
      .track()
      .tempo(0, 500000)
      .time_signature(0, 4, 2)
      .tempo(384, 250000)
      .time_signature(0, 3, 2)
      .end_of_track()
      .track()
      .text(0, 5, "Hel")
      .note_on(0, 0, 60, 64)
      .text(48, 5, "lo ")
      .text(48, 5, "world\r")
      .note_off(0, 0, 60)
      .text(288, 5, "Good")
      .text(96, 5, "bye\r\n")
      .text(96, 5, "\\Next")
      .text(96, 5, "/line")
      .end_of_track()
      .str();
}

// A karaoke file: its headers in both tracks, the words in Text events with "\" and "/".
std::string karaoke_song() {
  return SmfBuilder(1, 96)
      .track()
      .text(0, 1, "@KMIDI KARAOKE FILE")
      .text(0, 1, "@V0100")
      .end_of_track()
      .track()
      .text(0, 3, "Words")
      .text(0, 1, "@LENGL")
      .text(0, 1, "@TLove Song")
      .text(0, 1, "@TSome Singer")
      .text(96, 1, "\\Love")
      .text(96, 1, " me")
      .text(96, 1, "/ten")
      .text(48, 1, "der")
      .end_of_track()
      .str();
}

std::string one_lyric(std::string_view bytes) {
  return SmfBuilder(0, 96).track().text(0, 5, bytes).end_of_track().str();
}

struct Songs {
  TempDirectory dir;
  Songs() {
    dir.write_file("song.mid", lyric_song());
    dir.write_file("song.kar", karaoke_song());
    dir.write_file("sjis.mid", one_lyric("\x82\xb3\x82\xad\x82\xe7 \x89\xd4"));
    dir.write_file("cp1252.mid", one_lyric("Se\xf1or, caf\xe9 \x93ol\xe9\x94"));
    dir.write_file("utf8.mid", one_lyric("Caf\xc3\xa9"));
    dir.write_file("plain.mid", SmfBuilder(0, 96)
                                    .track()
                                    .text(0, 1, "Made with care")
                                    .note_on(0, 0, 60, 64)
                                    .note_off(96, 0, 60)
                                    .end_of_track()
                                    .str());
    dir.write_file("text.mid", std::string("no MIDI here"));
  }
  std::string at(const std::string& name) const { return dir.path() + "/" + name; }
};

}  // namespace

TEST(Lyrics, PlainTextGivesTheLinesAndVersesOfTheSyllables) {
  Songs s;
  CliRun run = run_cli_here({"lyrics", s.at("song.mid")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "Hello world\nGoodbye\n\nNext\nline\n");
  EXPECT_EQ(run.err, "");
}

TEST(Lyrics, LrcTimesEachLineByItsFirstSyllableThroughTheTempoMap) {
  Songs s;
  CliRun run = run_cli_here({"lyrics", "--lrc", s.at("song.mid")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  EXPECT_EQ(run.out, "[00:00.00]Hello world\n[00:02.00]Goodbye\n[00:02.50]Next\n[00:02.75]line\n");
}

TEST(Lyrics, JsonGivesEverySyllableWithItsSecondsTickAndPosition) {
  Songs s;
  CliRun run = run_cli_here({"lyrics", "--json", s.at("song.mid")});
  EXPECT_EQ(run.exit_code, 0) << run.err;
  auto syllable = [](const char* seconds, int tick, const char* position, const char* text, bool line, bool verse) {
    return std::string("{\"seconds\":") + seconds + ",\"tick\":" + std::to_string(tick) + ",\"position\":\"" +
           position + "\",\"text\":\"" + text + "\",\"new_line\":" + (line ? "true" : "false") +
           ",\"new_verse\":" + (verse ? "true" : "false") + "}";
  };
  // After the 3/4 change at measure 2, a measure is 288 ticks: tick 672 starts measure 3.
  EXPECT_EQ(run.out, "{\"path\":\"" + s.at("song.mid") +
                         "\",\"charset\":\"UTF-8\",\"source\":\"lyric_events\",\"headers\":{},\"syllables\":[" +
                         syllable("0", 0, "1.1.1", "Hel", false, false) + "," +
                         syllable("0.25", 48, "1.1.49", "lo ", false, false) + "," +
                         syllable("0.5", 96, "1.2.1", "world", false, false) + "," +
                         syllable("2", 384, "2.1.1", "Good", true, false) + "," +
                         syllable("2.25", 480, "2.2.1", "bye", false, false) + "," +
                         syllable("2.5", 576, "2.3.1", "Next", true, true) + "," +
                         syllable("2.75", 672, "3.1.1", "line", true, false) + "]}\n");
}

TEST(Lyrics, AKaraokeFileGivesItsTextEventsWithItsHeadersApart) {
  Songs s;
  CliRun text = run_cli_here({"lyrics", s.at("song.kar")});
  EXPECT_EQ(text.exit_code, 0) << text.err;
  EXPECT_EQ(text.out,
            "Version: MIDI KARAOKE FILE\nVersion: 0100\nLanguage: ENGL\nTitle: Love Song\nTitle: Some Singer\n\n"
            "Love me\ntender\n");

  CliRun lrc = run_cli_here({"lyrics", "--lrc", s.at("song.kar")});
  EXPECT_EQ(lrc.out, "[ti:Love Song]\n[00:00.50]Love me\n[00:01.50]tender\n");

  CliRun json = run_cli_here({"lyrics", "--json", s.at("song.kar")});
  EXPECT_NE(json.out.find("\"source\":\"karaoke_text\",\"headers\":{\"version\":[\"MIDI KARAOKE FILE\",\"0100\"],"
                          "\"language\":[\"ENGL\"],\"title\":[\"Love Song\",\"Some Singer\"]},"),
            std::string::npos)
      << json.out;
  // The headers are no syllables: four syllables, the words alone.
  EXPECT_NE(json.out.find("\"text\":\"der\""), std::string::npos);
  EXPECT_EQ(json.out.find("\"text\":\"Love Song\""), std::string::npos);
}

TEST(Lyrics, TheCharacterSetIsGuessedFromTheBytesUnlessNamed) {
  Songs s;
  struct Case {
    const char* file;
    std::vector<std::string> options;
    const char* charset;
    const char* text;
  };
  const Case cases[] = {
      {"utf8.mid", {}, "UTF-8", "Caf\xc3\xa9"},
      {"sjis.mid", {}, "Shift_JIS", "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89 \xe8\x8a\xb1"},  // さくら 花
      // "\xf1o" would be a Shift_JIS kanji, but the text holds no kana.
      {"cp1252.mid", {}, "Windows-1252", "Se\xc3\xb1or, caf\xc3\xa9 \xe2\x80\x9col\xc3\xa9\xe2\x80\x9d"},
      {"cp1252.mid", {"--charset", "latin1"}, "latin1", "Se\xc3\xb1or, caf\xc3\xa9 \xc2\x93ol\xc3\xa9\xc2\x94"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> words = {"lyrics", "--json"};
    words.insert(words.end(), c.options.begin(), c.options.end());
    words.push_back(s.at(c.file));
    CliRun run = run_cli_here(words);
    if (c.options.empty()) {
      EXPECT_NE(run.out.find(std::string("\"charset\":\"") + c.charset + "\""), std::string::npos) << run.out;
      EXPECT_NE(run.out.find(std::string("\"text\":\"") + c.text + "\""), std::string::npos) << run.out;
    } else {
      // Control characters of latin1 show as their code page 437 glyphs, never as controls.
      EXPECT_NE(run.out.find("\"charset\":\"latin1\""), std::string::npos) << run.out;
      EXPECT_EQ(run.out.find("\xc2\x93"), std::string::npos) << run.out;
    }
  }
  CliRun plain = run_cli_here({"lyrics", s.at("sjis.mid")});
  EXPECT_EQ(plain.out, "\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89 \xe8\x8a\xb1\n");
}

TEST(Lyrics, TheShiftJisGuessNeedsWholeCharactersAndKana) {
  EXPECT_TRUE(is_shift_jis_text("\x82\xa0"));              // あ
  EXPECT_TRUE(is_shift_jis_text("ab \x83\x41 \x89\xd4"));  // ア and a kanji
  EXPECT_FALSE(is_shift_jis_text("\x89\xd4"));             // a kanji alone may be two Latin letters
  EXPECT_FALSE(is_shift_jis_text("\x82\xa0\x82"));         // cut in the middle of a character
  EXPECT_FALSE(is_shift_jis_text("\x82\xa0\xfd"));         // no Shift_JIS byte
  EXPECT_FALSE(is_shift_jis_text("plain words"));
}

TEST(Lyrics, AFileWithoutWordsSaysSoAndSucceeds) {
  Songs s;
  CliRun run = run_cli_here({"lyrics", s.at("plain.mid")});
  EXPECT_EQ(run.exit_code, 0);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("no words"), std::string::npos) << run.err;

  CliRun json = run_cli_here({"lyrics", "--json", s.at("plain.mid")});
  EXPECT_EQ(json.exit_code, 0);
  EXPECT_NE(json.out.find("\"source\":\"none\",\"headers\":{},\"syllables\":[]}"), std::string::npos) << json.out;
}

TEST(Lyrics, SeveralFilesComeUnderTheirNamesAndFailuresCountAtTheEnd) {
  Songs s;
  CliRun run = run_cli_here({"lyrics", s.at("utf8.mid"), s.at("text.mid"), s.at("none.mid"), s.at("sjis.mid")});
  EXPECT_EQ(run.exit_code, 1);
  EXPECT_EQ(run.out, "==> " + shown_name(s.at("utf8.mid")) + " <==\nCaf\xc3\xa9\n\n==> " +
                         shown_name(s.at("sjis.mid")) + " <==\n\xe3\x81\x95\xe3\x81\x8f\xe3\x82\x89 \xe8\x8a\xb1\n");
  EXPECT_NE(run.err.find("not a Standard MIDI File"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("none.mid"), std::string::npos) << run.err;

  CliRun json = run_cli_here({"lyrics", "--json", s.at("text.mid")});
  EXPECT_EQ(json.exit_code, 1);
  EXPECT_NE(json.out.find("\"status\":\"failed\""), std::string::npos) << json.out;
}

TEST(Lyrics, UsageErrorsAreRefusedBeforeAnyFileIsRead) {
  Songs s;
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"lyrics", "--lrc", "--json", s.at("song.mid")},
        std::vector<std::string>{"lyrics", "--charset", "no-such-set", s.at("song.mid")},
        std::vector<std::string>{"lyrics"}, std::vector<std::string>{"lyrics", "--force", s.at("song.mid")}}) {
    CliRun run = run_cli_here(words);
    EXPECT_EQ(run.exit_code, 2) << words[1];
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("korvane lyrics"), std::string::npos) << run.err;
  }
}
