#include "core/utf8.h"

namespace tarnwick {
namespace {

// The length of the well-formed character at text[i], or 0; `part` receives
// the bytes of its maximal ill-formed part (at least 1) when it is not one.
std::size_t character_at(const std::string& text, std::size_t i, std::size_t& part) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char lead = byte(i);
  part = 1;
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xBF;  // the range of the second byte
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // no overlong forms
    if (lead == 0xED) high = 0x9F;  // no surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
  } else {
    return 0;
  }
  for (std::size_t k = 1; k < length; ++k) {
    if (i + k >= text.size()) return 0;
    const unsigned char c = byte(i + k);
    if (c < (k == 1 ? low : 0x80) || c > (k == 1 ? high : 0xBF)) return 0;
    part = k + 1;
  }
  return length;
}

}  // namespace

std::size_t first_invalid_utf8(const std::string& text) {
  std::size_t part = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = character_at(text, i, part);
    if (n == 0) return i;
    i += n;
  }
  return std::string::npos;
}

std::string valid_utf8(const std::string& text) {
  std::size_t i = first_invalid_utf8(text);
  if (i == std::string::npos) return text;
  std::string out = text.substr(0, i);
  std::size_t part = 0;
  while (i < text.size()) {
    const std::size_t n = character_at(text, i, part);
    if (n > 0) {
      out.append(text, i, n);
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      i += part;
    }
  }
  return out;
}

}  // namespace tarnwick
