// Numbers of the result rows as text, without a stream: the same characters
// as a default-formatted std::ostream gives (printf's %g with 6 significant
// digits for a double, so "nan", "-nan", "inf", "-inf", "-0" as printf
// writes them; plain decimal for an integer), several times faster.
#pragma once

#include <charconv>
#include <string>
#include <system_error>

namespace tarnwick {

inline void append_number(std::string& out, double v) {
  char text[32];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v, std::chars_format::general, 6);
  out.append(text, r.ptr);
}

inline void append_number(std::string& out, long long v) {
  char text[24];
  const std::to_chars_result r = std::to_chars(text, text + sizeof text, v);
  out.append(text, r.ptr);
}

inline void append_number(std::string& out, int v) { append_number(out, static_cast<long long>(v)); }

}  // namespace tarnwick
