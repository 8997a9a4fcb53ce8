/*
 * Builds JSON by appending to one string. Keys and values pass through before_value, which sets
 * the commas with two flags. Nesting is not checked: the caller pairs each begin with its end and
 * gives a value after each key.
 */
#include "cli/json.h"

#include <cstdio>

#include "base/utf8.h"

namespace {

constexpr char HEX[] = "0123456789abcdef";

}  // namespace

// A byte that is no UTF-8 (a file name can hold any) becomes the escape \udc80 to \udcff, as
// Python's "surrogateescape" reads it: the line stays JSON and the name can be had back byte for byte.
void append_json_escaped(std::string_view value, std::string& out) {
  for (size_t i = 0; i < value.size(); ++i) {
    char ch = value[i];
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      size_t length = utf8_sequence_length(value.substr(i));
      if (length == 0) {
        out += "\\udc";
        out += HEX[c >> 4];
        out += HEX[c & 15];
      } else {
        out += value.substr(i, length);
        // The loop's own step takes the last byte of the sequence.
        i += length - 1;
      }
      continue;
    }
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u00";
          out += HEX[c >> 4];
          out += HEX[c & 15];
        } else {
          out += ch;
        }
    }
  }
}

void JsonLine::before_value() {
  // The comma, if one was due, went in before the key.
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (!first_) text_ += ',';
  first_ = false;
}

JsonLine& JsonLine::key(std::string_view name) {
  before_value();
  text_ += '"';
  append_json_escaped(name, text_);
  text_ += "\":";
  after_key_ = true;
  return *this;
}

JsonLine& JsonLine::string(std::string_view value) {
  before_value();
  text_ += '"';
  append_json_escaped(value, text_);
  text_ += '"';
  return *this;
}

JsonLine& JsonLine::number(int64_t value) {
  before_value();
  text_ += std::to_string(value);
  return *this;
}

std::string decimal_text(double value, int places) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.*f", places, value);
  std::string text = buffer;
  // Zeros go only behind a point, so "120" keeps its own, while "120.00" loses its zeros and then
  // the point.
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
  // Rounding can leave a bare minus: -0.001 at two places prints "-0.00", trimmed to "-0".
  if (text == "-0") text = "0";
  return text;
}

JsonLine& JsonLine::decimal(double value, int places) {
  before_value();
  text_ += decimal_text(value, places);
  return *this;
}

JsonLine& JsonLine::boolean(bool value) {
  before_value();
  text_ += value ? "true" : "false";
  return *this;
}

JsonLine& JsonLine::null() {
  before_value();
  text_ += "null";
  return *this;
}

JsonLine& JsonLine::begin_object() {
  before_value();
  text_ += '{';
  first_ = true;
  return *this;
}

JsonLine& JsonLine::end_object() {
  text_ += '}';
  // One flag serves all levels: the closed object is itself an element of the level around it, so
  // what follows there needs a comma.
  first_ = false;
  return *this;
}

JsonLine& JsonLine::begin_array() {
  before_value();
  text_ += '[';
  first_ = true;
  return *this;
}

JsonLine& JsonLine::end_array() {
  text_ += ']';
  first_ = false;
  return *this;
}

std::string JsonLine::finish() {
  // Closes the object the constructor opened. The text is moved out, so this call must be the
  // last.
  text_ += "}\n";
  return std::move(text_);
}
