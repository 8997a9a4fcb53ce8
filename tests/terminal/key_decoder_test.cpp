/*
 * Feeds bytes as a terminal sends them to KeyDecoder and checks the PC key codes that come out of
 * KeyQueue: one code for a plain key, 0 and then a scan code for an extended one. The string cases
 * go through decode(), which runs a fresh decoder over its bytes and empties the queue into a
 * string to compare. The timeout tests drive a decoder by hand, since they must let time pass
 * between bytes with idle(). The last test fills a KeyQueue without a decoder.
 */
#include "terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace {

// A case names just the setting it changes; the defaults are a UTF-8 terminal whose erase
// character is DEL and whose input stays open.
struct Options {
  uint8_t erase = 0x7F;
  bool utf8 = true;
  bool finish = false;  // the input ends after the bytes
};

// The PC key codes the bytes give, in order.
std::string decode(std::string_view bytes, Options o = {}) {
  KeyDecoder decoder(o.erase, o.utf8);
  // The queue is emptied only after the last byte, so a case must not give more codes than
  // KeyQueue::CAPACITY, or the surplus would be dropped.
  KeyQueue keys;
  for (char c : bytes) decoder.feed(static_cast<uint8_t>(c), keys);
  if (o.finish) decoder.finish(keys);
  std::string codes;
  while (!keys.empty()) codes += static_cast<char>(keys.pop());
  return codes;
}

// The 0 is built by count because a "\0" literal would convert to an empty string. ext(72) is the
// two bytes 0 and 72.
std::string ext(uint8_t scan) { return std::string(1, '\0') + static_cast<char>(scan); }

// Prints codes readably in failure messages.
std::string shown(const std::string& s) {
  std::string out;
  // Taken as unsigned char so that codes above 127 print as positive numbers: code 130 gives
  // <130>, and ESC [ A gives <27>[A.
  for (unsigned char c : s)
    out += (c >= 0x20 && c < 0x7F) ? std::string(1, static_cast<char>(c)) : "<" + std::to_string(c) + ">";
  return out;
}

struct SequenceCase {
  const char* family;
  const char* bytes;
  uint8_t scan;
};

// clang-format off
const SequenceCase SEQUENCES[] = {
    // xterm and VTE (GNOME Terminal and friends), normal and application cursor mode.
    {"xterm", "\x1bOP", 59},      {"xterm", "\x1bOQ", 60},      {"xterm", "\x1bOR", 61},
    {"xterm", "\x1bOS", 62},      {"xterm", "\x1b[15~", 63},    {"xterm", "\x1b[17~", 64},
    {"xterm", "\x1b[18~", 65},    {"xterm", "\x1b[19~", 66},    {"xterm", "\x1b[20~", 67},
    {"xterm", "\x1b[21~", 68},    {"xterm", "\x1b[A", 72},      {"xterm", "\x1b[B", 80},
    {"xterm", "\x1b[C", 77},      {"xterm", "\x1b[D", 75},      {"xterm", "\x1bOA", 72},
    {"xterm", "\x1bOB", 80},      {"xterm", "\x1bOC", 77},      {"xterm", "\x1bOD", 75},
    {"xterm", "\x1b[H", 71},      {"xterm", "\x1b[F", 79},      {"xterm", "\x1bOH", 71},
    {"xterm", "\x1bOF", 79},      {"xterm", "\x1b[2~", 82},     {"xterm", "\x1b[3~", 83},
    {"xterm", "\x1b[5~", 73},     {"xterm", "\x1b[6~", 81},     {"xterm", "\x1b[Z", 15},
    // xterm and VTE with Shift, Alt or Ctrl: the modifier is dropped, the key kept.
    {"xterm+mod", "\x1b[1;5A", 72}, {"xterm+mod", "\x1b[1;2D", 75}, {"xterm+mod", "\x1b[1;2P", 59},
    {"xterm+mod", "\x1b[1;5S", 62}, {"xterm+mod", "\x1b[15;2~", 63}, {"xterm+mod", "\x1b[21;5~", 68},
    {"xterm+mod", "\x1b[3;5~", 83}, {"xterm+mod", "\x1b[1;3H", 71}, {"xterm+mod", "\x1bO2P", 59},
    // screen and tmux: Home and End as CSI 1 ~ and CSI 4 ~.
    {"screen", "\x1b[1~", 71},    {"screen", "\x1b[4~", 79},    {"screen", "\x1bOP", 59},
    {"tmux", "\x1b[1~", 71},      {"tmux", "\x1b[4~", 79},      {"tmux", "\x1b[5~", 73},
    // rxvt: F1-F4 as CSI 11-14 ~, Home and End as 7 and 8, modifiers as $ ^ @ finals.
    {"rxvt", "\x1b[11~", 59},     {"rxvt", "\x1b[12~", 60},     {"rxvt", "\x1b[13~", 61},
    {"rxvt", "\x1b[14~", 62},     {"rxvt", "\x1b[7~", 71},      {"rxvt", "\x1b[8~", 79},
    {"rxvt", "\x1b[2$", 82},      {"rxvt", "\x1b[5^", 73},      {"rxvt", "\x1b[3@", 83},
    {"rxvt", "\x1b[11^", 59},     {"rxvt", "\x1b[a", 72},       {"rxvt", "\x1b[d", 75},
    {"rxvt", "\x1bOa", 72},       {"rxvt", "\x1bOc", 77},
    // The Linux console: F1-F5 as ESC [ [ A-E.
    {"linux", "\x1b[[A", 59},     {"linux", "\x1b[[B", 60},     {"linux", "\x1b[[C", 61},
    {"linux", "\x1b[[D", 62},     {"linux", "\x1b[[E", 63},     {"linux", "\x1b[17~", 64},
    {"linux", "\x1b[1~", 71},     {"linux", "\x1b[4~", 79},     {"linux", "\x1b[2~", 82},
};
// clang-format on

}  // namespace

TEST(KeyDecoder, EveryTerminalFamilysSequencesGiveThePcScanCodes) {
  // Neither check calls idle() or finish(), so a sequence has to be complete at its last byte. The
  // neighbours a and b show that it takes no byte too many or too few: ESC O P between them gives
  // 97, 0, 59, 98.
  for (const SequenceCase& c : SEQUENCES) {
    EXPECT_EQ(decode(c.bytes), ext(c.scan)) << c.family << " " << shown(c.bytes);
    // The same bytes arriving among other keys, as in one read.
    EXPECT_EQ(decode(std::string("a") + c.bytes + "b"), "a" + ext(c.scan) + "b") << c.family << " " << shown(c.bytes);
  }
}

// Each final byte here is the character's code plus 0x40: p is 0x70 and gives 0 (0x30), M is 0x4D
// and gives CR (0x0D). They come out as plain characters, without a leading 0.
TEST(KeyDecoder, KeypadInApplicationModeGivesItsCharacters) { EXPECT_EQ(decode("\x1bOp\x1bOy\x1bOM\x1bOk"), "09\r+"); }

TEST(KeyDecoder, UnknownSequencesAreDroppedWholeAndTheKeysAfterThemSurvive) {
  struct Case {
    const char* bytes;
    const char* expected;
  };
  const Case cases[] = {
      {"\x1b[99~a", "a"},                                        // a number no key has
      {"\x1b[23~b", "b"},                                        // F11: no code in this program
      {"\x1b[E\x1b[Gc", "c"},                                    // the keypad's 5 in xterm and the Linux console
      {"\x1b[<0;12;5Md", "d"},                                   // a mouse report
      {"\x1b[?1;2ce", "e"},                                      // a device attributes report
      {"\x1bO5zf", "f"},                                         // an SS3 form of nothing
      {"\x1b[[Zg", "g"},                                         // a Linux console form of nothing
      {"\x1b[1234567890123456789012345678901234567890~h", "h"},  // longer than any key
  };
  // The letter at the end of each case is the key typed next. Getting that letter alone shows that
  // no byte of the sequence came through as typed text and that the decoder was ready for a new
  // key.
  for (const Case& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << shown(c.bytes);
}

TEST(KeyDecoder, AByteThatCannotContinueASequenceEndsItAndCountsAsItself) {
  // The unfinished ESC [ 1 gives nothing, not even an Esc, while the CR that broke it is still
  // decoded as Enter.
  EXPECT_EQ(decode("\x1b[1\r"), "\r");
  EXPECT_EQ(decode("\x1b[1;\x1b[A"), ext(72)) << "a new sequence cuts short the old one";
}

TEST(KeyDecoder, ALoneEscIsEscOnceTheTimeoutPasses) {
  KeyDecoder d;
  KeyQueue keys;
  d.feed(0x1B, keys);
  EXPECT_TRUE(d.pending());
  EXPECT_EQ(d.ms_until_timeout(), ESC_TIMEOUT_MS);
  // The two idle() calls add up to exactly the timeout, so the Esc must not come one millisecond
  // early and must come on the last one.
  d.idle(ESC_TIMEOUT_MS - 1, keys);
  EXPECT_TRUE(keys.empty()) << "still waiting for the rest of a sequence";
  EXPECT_EQ(d.ms_until_timeout(), 1u);
  d.idle(1, keys);
  ASSERT_EQ(keys.size(), 1);
  EXPECT_EQ(keys.pop(), 27);
  EXPECT_FALSE(d.pending());
  EXPECT_EQ(d.ms_until_timeout(), NO_TIMEOUT);
}

TEST(KeyDecoder, ASequenceSplitAcrossReadsWithinTheTimeoutIsStillOneKey) {
  KeyDecoder d;
  KeyQueue keys;
  d.feed(0x1B, keys);
  d.idle(30, keys);
  d.feed('[', keys);
  d.idle(30, keys);  // each byte restarts the timeout
  d.feed('A', keys);
  ASSERT_EQ(keys.size(), 2);
  EXPECT_EQ(keys.pop(), 0);
  EXPECT_EQ(keys.pop(), 72);
}

TEST(KeyDecoder, EscFollowedByAKeyThatStartsNoSequenceIsEscAndThatKey) {
  EXPECT_EQ(decode("\x1bx"), "\x1bx");
  EXPECT_EQ(decode("\x1b\r"), "\x1b\r");
  // The second ESC settles the first as a key but then waits itself, so the end of the input is
  // needed to get both. In the next case it goes on to start the Down sequence.
  EXPECT_EQ(decode("\x1b\x1b", {.finish = true}), "\x1b\x1b");
  EXPECT_EQ(decode("\x1b\x1b[B"), "\x1b" + ext(80));
}

TEST(KeyDecoder, AtTheEndOfInputWhatIsPendingIsDecided) {
  // ESC, ESC [ and ESC O can also be keys typed one by one, so they are given as such. Once a
  // parameter has followed, as in ESC [ 1 ; the bytes can only be a broken sequence.
  EXPECT_EQ(decode("\x1b", {.finish = true}), "\x1b");
  EXPECT_EQ(decode("\x1b[", {.finish = true}), "\x1b[");
  EXPECT_EQ(decode("\x1bO", {.finish = true}), "\x1bO");
  EXPECT_EQ(decode("\x1b[1;", {.finish = true}), "") << "an unfinished sequence is dropped";
  EXPECT_EQ(decode("\xC3", {.finish = true}), "") << "an unfinished character is dropped";
  EXPECT_EQ(decode("\x1b"), "") << "without the end, a lone ESC still waits";
}

TEST(KeyDecoder, TheEraseCharacterIsBackspaceAndTheOtherOneCtrlBackspace) {
  // Code 8 is Backspace and 127 is Ctrl+Backspace. With DEL as the erase character the two bytes
  // trade places; with 8 they pass unchanged.
  EXPECT_EQ(decode("\x7f\x08", {.erase = 0x7F}), "\x08\x7f");
  EXPECT_EQ(decode("\x7f\x08", {.erase = 0x08}), "\x7f\x08");
  EXPECT_EQ(decode("#\x7f", {.erase = '#'}), "#\x08") << "an erase character of old is not taken from the keys";
}

TEST(KeyDecoder, EnterTabAndControlKeys) {
  EXPECT_EQ(decode("\r"), "\r");
  EXPECT_EQ(decode("\n"), "\r");
  // The first CR is one Enter, the second CR with the LF after it is the second, and the last LF
  // is the third.
  EXPECT_EQ(decode("\r\r\n\n"), "\r\r\r") << "CR LF is one Enter, a second LF another";
  EXPECT_EQ(decode("\t"), "\t");
  EXPECT_EQ(decode("\x01\x1a"), "\x01\x1a");
  // The length is given because a plain literal would end at the NUL and never feed the b.
  EXPECT_EQ(decode(std::string_view("a\0b", 3)), "ab") << "NUL would start an extended key";
  EXPECT_EQ(decode(" ~Az"), " ~Az");
}

TEST(KeyDecoder, TypedUtf8CharactersBecomeTheirCodePage437Codes) {
  EXPECT_EQ(decode("\xC3\xA9"), "\x82");              // é
  EXPECT_EQ(decode("\xC3\x9C\xC2\xA3"), "\x9A\x9C");  // Ü £
  EXPECT_EQ(decode("\xE2\x96\x91"), "\xB0");          // ░
  EXPECT_EQ(decode("\xCE\xB2"), "\xE1") << "Greek beta stands for the sharp s";
  EXPECT_EQ(decode("\xC2\xA0"), "\xFF");
  // The literal is split because a is a hex digit and would otherwise be read as part of the \xAC
  // escape. The cases below with b, c and d are split for the same reason.
  EXPECT_EQ(decode("\xE2\x82\xAC"
                   "a"),
            "a")
      << "the euro sign has no code";
  EXPECT_EQ(decode("\xE2\x98\xBA"
                   "b"),
            "b")
      << "the smiley's code 1 would be Ctrl+A";
  EXPECT_EQ(decode("\xF0\x9F\x8E\xB5"
                   "c"),
            "c");
}

TEST(KeyDecoder, MalformedUtf8IsDroppedWithoutLosingTheNextKey) {
  EXPECT_EQ(decode("\xC3("), "(");
  // Decoded loosely, C0 AF would be a slash (0x2F), and so would E0 80 AF below.
  EXPECT_EQ(decode("\xC0\xAF"
                   "a"),
            "a");  // overlong
  EXPECT_EQ(decode("\xE0\x80\xAF"
                   "b"),
            "b");  // overlong
  EXPECT_EQ(decode("\xED\xA0\x80"
                   "c"),
            "c");  // a surrogate
  EXPECT_EQ(decode("\xA9\xFF"
                   "d"),
            "d");  // stray bytes
}

TEST(KeyDecoder, WithoutUtf8TheBytesAreLatin1) {
  EXPECT_EQ(decode("\xE9\xA0\xD7", {.utf8 = false}), "\x82\xFF") << "the multiplication sign has no code";
}

TEST(KeyQueue, AFullQueueDropsExtendedKeysWhole) {
  KeyQueue q;
  for (int i = 0; i < KeyQueue::CAPACITY - 1; ++i) q.push_char('a');
  // One place is left and an extended key needs two. A 0 stored alone would make the reader take
  // the next key for its scan code.
  q.push_extended(72);
  EXPECT_EQ(q.size(), KeyQueue::CAPACITY - 1) << "no 0 without its scan code";
  // The b takes the last place and the c is dropped; the pops below show that no older key was
  // overwritten for it.
  q.push_char('b');
  q.push_char('c');
  EXPECT_EQ(q.size(), KeyQueue::CAPACITY);
  for (int i = 0; i < KeyQueue::CAPACITY - 1; ++i) q.pop();
  EXPECT_EQ(q.pop(), 'b');
  EXPECT_TRUE(q.empty());
}
