#include "cli/json.h"

#include <cstdio>

namespace {

constexpr char HEX[] = "0123456789abcdef";
constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";  // U+FFFD

// The length of the well-formed UTF-8 sequence at the start of bytes, or 0.
size_t utf8_sequence_length(std::string_view bytes) {
  auto at = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  unsigned char lead = at(0);
  size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
  if (lead < 0xC2 || lead > 0xF4 || bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i)
    if ((at(i) & 0xC0) != 0x80) return 0;
  // No overlong forms, no surrogates, nothing beyond U+10FFFF.
  if (lead == 0xE0 && at(1) < 0xA0) return 0;
  if (lead == 0xED && at(1) > 0x9F) return 0;
  if (lead == 0xF0 && at(1) < 0x90) return 0;
  if (lead == 0xF4 && at(1) > 0x8F) return 0;
  return length;
}

}  // namespace

// Bytes that are no UTF-8 (a file name can hold any) become U+FFFD, so the line stays valid JSON.
void append_json_escaped(std::string_view value, std::string& out) {
  for (size_t i = 0; i < value.size(); ++i) {
    char ch = value[i];
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80) {
      size_t length = utf8_sequence_length(value.substr(i));
      if (length == 0) {
        out += REPLACEMENT;
      } else {
        out += value.substr(i, length);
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
  if (text.find('.') != std::string::npos) {
    while (text.back() == '0') text.pop_back();
    if (text.back() == '.') text.pop_back();
  }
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
  text_ += "}\n";
  return std::move(text_);
}
