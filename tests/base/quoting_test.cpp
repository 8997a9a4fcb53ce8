// Names in messages: quoted as the GNU tools quote them, with every control
// byte, line end and byte that is no UTF-8 escaped, and given back whole by
// a shell.
#include "base/quoting.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace {

// What bash makes of a quoted form: the bytes its printf writes.
std::string bash_reads(const std::string& quoted) {
  std::string script = "printf %s " + quoted;
  std::string command = "bash -c '";
  for (char c : script) command += c == '\'' ? std::string("'\\''") : std::string(1, c);
  command += "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string bytes;
  char buffer[256];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) bytes.append(buffer, n);
  pclose(pipe);
  return bytes;
}

}  // namespace

TEST(Quoting, NamesAreQuotedAndEscapedAsGnuToolsDo) {
  struct Case {
    std::string name;
    std::string shown;   // quoted only when needed
    std::string quoted;  // always quoted
  };
  const Case cases[] = {
      {"plain.mid", "plain.mid", "'plain.mid'"},
      {"dir/sub/take-2_final.MID", "dir/sub/take-2_final.MID", "'dir/sub/take-2_final.MID'"},
      {"my song.mid", "'my song.mid'", "'my song.mid'"},
      {"it's", "\"it's\"", "\"it's\""},
      {"a'b\"c", "'a'\\''b\"c'", "'a'\\''b\"c'"},
      {"\x1b]0;x\a", "''$'\\033'']0;x'$'\\a'", "''$'\\033'']0;x'$'\\a'"},
      {"a\nb", "'a'$'\\n''b'", "'a'$'\\n''b'"},
      {"\n", "''$'\\n'", "''$'\\n'"},
      {"\t", "''$'\\t'", "''$'\\t'"},
      {"\x7f", "''$'\\177'", "''$'\\177'"},
      {"\xC2\x85", "''$'\\302\\205'", "''$'\\302\\205'"},  // U+0085, a C1 control
      {"\xff\xfe.mid", "''$'\\377\\376''.mid'", "''$'\\377\\376''.mid'"},
      {"caf\xC3\xA9.mid", "caf\xC3\xA9.mid", "'caf\xC3\xA9.mid'"},
      {"\xC3\xA9\xff", "'\xC3\xA9'$'\\377'", "'\xC3\xA9'$'\\377'"},
      {"~home", "'~home'", "'~home'"},
      {"x~", "x~", "'x~'"},
      {"#x", "'#x'", "'#x'"},
      {"a#b", "a#b", "'a#b'"},
      {"{", "'{'", "'{'"},
      {"a{b", "a{b", "'a{b'"},
      {"a=b", "'a=b'", "'a=b'"},
      {"a:b", "'a:b'", "'a:b'"},
      {"", "''", "''"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(shown_name(c.name), c.shown) << c.name;
    EXPECT_EQ(quoted_name(c.name), c.quoted) << c.name;
  }
}

TEST(Quoting, AShellGivesEveryNameBackByteForByte) {
  std::string every_byte;
  for (int b = 1; b < 256; ++b) every_byte += static_cast<char>(b);
  const std::string names[] = {
      every_byte, "it's\n", "'", "''", "\x1b[2J\x1b[H", "x\r\nkorvane: forged", "\xED\xA0\x80 surrogate", "$HOME `id`",
  };
  for (const std::string& name : names) {
    for (const std::string& form : {shown_name(name), quoted_name(name)}) {
      for (char c : form) ASSERT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << form;
      EXPECT_EQ(bash_reads(form), name) << form;
    }
  }
}
