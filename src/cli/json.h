// A JSON object on one line, built into a string: keys and values in the
// order they are added. Strings must be UTF-8 (file texts are decoded first);
// they are escaped so that the line is valid JSON.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

class JsonLine {
 public:
  JsonLine() { text_ = "{"; }

  JsonLine& key(std::string_view name);
  JsonLine& string(std::string_view value);
  JsonLine& number(int64_t value);
  // A number with at most places decimals, trailing zeros dropped.
  JsonLine& decimal(double value, int places);
  // The value, or null where there is none.
  JsonLine& number_or_null(bool has_value, int64_t value) { return has_value ? number(value) : null(); }
  JsonLine& boolean(bool value);
  JsonLine& null();
  JsonLine& begin_object();
  JsonLine& end_object();
  JsonLine& begin_array();
  JsonLine& end_array();

  JsonLine& field(std::string_view name, std::string_view value) { return key(name).string(value); }
  JsonLine& field(std::string_view name, int64_t value) { return key(name).number(value); }
  JsonLine& flag(std::string_view name, bool value) { return key(name).boolean(value); }

  // The whole object and its line end.
  std::string finish();

 private:
  void before_value();
  std::string text_;
  bool first_ = true;  // nothing yet in the innermost object or array
  bool after_key_ = false;
};

// value with at most places decimals, trailing zeros and a bare point dropped: "2.5", "120".
std::string decimal_text(double value, int places);
// Appends value as the body of a JSON string (without the quotes).
void append_json_escaped(std::string_view value, std::string& out);
