// A small JSON text builder for the machine-readable dry run: objects and
// arrays nested by hand, one member per line, arrays of numbers or text on one line. Numbers are
// written exactly (the shortest text that reads back as the same double).
#pragma once

#include <string>
#include <vector>

namespace tarnwick {

class json_writer {
 public:
  void begin_object();
  void end_object();
  void begin_array();
  void end_array();
  // The name of the next member of the open object.
  json_writer& key(const std::string& name);

  void value(const std::string& text);
  void value(const char* text) { value(std::string(text)); }
  void value(double number);  // null when not finite
  void value(long long number);
  void value(int number) { value(static_cast<long long>(number)); }
  void value(bool flag);
  void null();

  template <class T>
  void array(const std::vector<T>& values) {
    begin_array();
    for (const T& v : values) value(v);
    end_array();
  }

  // The text so far; complete once every object and array is closed.
  const std::string& text() const { return out_; }

 private:
  void before_value();
  void newline();

  struct level {
    bool object;
    bool empty = true;
    bool multiline = false;
  };
  std::string out_;
  std::vector<level> open_;
  bool after_key_ = false;
};

}  // namespace tarnwick
