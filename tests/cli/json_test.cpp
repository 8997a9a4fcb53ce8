/*
 * Builds JSON lines through chained calls and compares the exact text. JsonLine places the commas,
 * braces and final line end itself, so the callers only name keys and values in order.
 */
#include "cli/json.h"

#include <gtest/gtest.h>

#include <string>

TEST(CliJson, BuildsNestedObjectsAndArraysInOrder) {
  JsonLine j;
  j.field("path", "a.mid").field("tracks", 3).flag("ok", true).key("rows").begin_array();
  j.begin_object().field("n", -1).end_object().begin_object().key("none").null().end_object().end_array();
  j.key("empty").begin_object().end_object();
  EXPECT_EQ(j.finish(), R"({"path":"a.mid","tracks":3,"ok":true,"rows":[{"n":-1},{"none":null}],"empty":{}})"
                        "\n");
}

// Rounding happens at the given number of places, after which trailing zeros go. A tiny negative
// value must become 0 and not -0, and 1e10 is written out without an exponent.
TEST(CliJson, DecimalsDropTrailingZerosAndKeepTheirPlaces) {
  struct Case {
    double value;
    int places;
    const char* text;
  };
  const Case cases[] = {{120, 6, "120"},         {2.5, 6, "2.5"},      {29.97, 2, "29.97"},
                        {0.0000004, 6, "0"},     {-0.0000004, 6, "0"}, {584.0143716, 6, "584.014372"},
                        {1e10, 3, "10000000000"}};
  for (const Case& c : cases) {
    JsonLine j;
    j.key("x").decimal(c.value, c.places);
    EXPECT_EQ(j.finish(), std::string(R"({"x":)") + c.text + "}\n") << c.value;
  }
}

TEST(CliJson, StringsStayValidJsonWhateverTheirBytes) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"plain", "plain"},
      {"q\"b\\s", "q\\\"b\\\\s"},
      {"\n\r\t", "\\n\\r\\t"},
      {std::string("\x01\x1f\x7f", 3), "\\u0001\\u001f\\u007f"},
      {"caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB5", "caf\xC3\xA9 \xE6\x97\xA5 \xF0\x9F\x8E\xB5"},
      // Bytes that are no UTF-8, each its own escape, as Python's surrogateescape reads them.
      {"a\xE9z", "a\\udce9z"},                    // a Latin-1 byte in a file name
      {"\xC0\xAF", "\\udcc0\\udcaf"},             // an overlong form
      {"\xED\xA0\x80", "\\udced\\udca0\\udc80"},  // a surrogate
      {"end\xE6\x97", "end\\udce6\\udc97"},       // cut short
  };
  for (const Case& c : cases) {
    std::string out;
    append_json_escaped(c.in, out);
    EXPECT_EQ(out, c.out) << c.in;
  }
}
