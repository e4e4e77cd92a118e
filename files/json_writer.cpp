/*
 * Builds JSON text piece by piece in one string, with a stack of open levels that decides commas,
 * line breaks and indentation. Callers nest the begin and end calls by hand; inside an object
 * key() comes before the value and leaves a flag, so that the value adds no separator of its own.
 * key() and the end calls use the innermost level, so one must be open.
 */
#include "files/json_writer.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/utf8.h"

namespace tarnwick {

namespace {

// JSON is UTF-8: bytes of another encoding (a Latin-1 file name) become U+FFFD.
std::string escaped(const std::string& raw) {
  const std::string text = valid_utf8(raw);
  std::string s = "\"";
  for (char c : text) {
    switch (c) {
      case '"':
        s += "\\\"";
        break;
      case '\\':
        s += "\\\\";
        break;
      case '\n':
        s += "\\n";
        break;
      case '\t':
        s += "\\t";
        break;
      case '\r':
        s += "\\r";
        break;
      default:
        // Where char is signed, the bytes of a multi-byte UTF-8 character are negative; without
        // the cast they would count as control characters.
        if (static_cast<unsigned char>(c) < 0x20) {
          char buffer[8];
          std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned char>(c));
          s += buffer;
        } else {
          s += c;
        }
    }
  }
  return s + "\"";
}

}  // namespace

void json_writer::newline() {
  out_ += '\n';
  out_.append(2 * open_.size(), ' ');
}

void json_writer::before_value() {
  if (after_key_) {
    after_key_ = false;
    return;
  }
  if (open_.empty()) return;
  level& l = open_.back();
  // A multiline array gets a bare comma because begin_object() adds the line break after it; plain
  // values give 1, 2 on one line.
  if (!l.empty) out_ += l.object || l.multiline ? "," : ", ";
  l.empty = false;
}

json_writer& json_writer::key(const std::string& name) {
  level& l = open_.back();
  if (!l.empty) out_ += ',';
  l.empty = false;
  newline();
  out_ += escaped(name) + ": ";
  after_key_ = true;
  return *this;
}

void json_writer::begin_object() {
  before_value();
  // Objects in an array stand on lines of their own.
  if (!open_.empty() && !open_.back().object) {
    open_.back().multiline = true;
    newline();
  }
  out_ += '{';
  open_.push_back({true});
}

void json_writer::end_object() {
  const bool empty = open_.back().empty;
  // Popped before newline(), so the closing brace is indented like the line that opened it; an
  // empty object stays {}.
  open_.pop_back();
  if (!empty) newline();
  out_ += '}';
}

void json_writer::begin_array() {
  before_value();
  out_ += '[';
  open_.push_back({false});
}

void json_writer::end_array() {
  const bool multiline = open_.back().multiline;
  open_.pop_back();
  if (multiline) newline();
  out_ += ']';
}

void json_writer::value(const std::string& text) {
  before_value();
  out_ += escaped(text);
}

void json_writer::value(double number) {
  before_value();
  if (!std::isfinite(number)) {
    out_ += "null";
    return;
  }
  // The shortest form of a finite double takes at most 24 characters, so the conversion cannot run
  // out of room.
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
  out_.append(buffer, end);
}

void json_writer::value(long long number) {
  before_value();
  out_ += std::to_string(number);
}

void json_writer::value(bool flag) {
  before_value();
  out_ += flag ? "true" : "false";
}

void json_writer::null() {
  before_value();
  out_ += "null";
}

}  // namespace tarnwick
