// UTF-8 checks of the text the run record and the JSON hold: valid text kept
// byte for byte, every ill-formed sequence one U+FFFD per maximal part (the
// cases of the Unicode standard's table 3-8 and its neighbours).
#include "core/utf8.h"

#include <gtest/gtest.h>

namespace tarnwick {
namespace {

const std::string fffd = "\xEF\xBF\xBD";

TEST(Utf8, ValidTextIsKeptAndEachIllFormedPartIsOneReplacement) {
  struct row {
    std::string text;
    std::size_t first_invalid;
    std::string replaced;
  };
  const std::size_t none = std::string::npos;
  const row rows[] = {
      {"plain ASCII \t\n", none, "plain ASCII \t\n"},
      {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x9F \xF4\x8F\xBF\xBF", none,
       "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x90\x9F \xF4\x8F\xBF\xBF"},
      {"caf\xE9 run", 3, "caf" + fffd + " run"},           // Latin-1
      {"\xC0\xAF", 0, fffd + fffd},                        // overlong '/'
      {"\xE0\x80\xAF", 0, fffd + fffd + fffd},             // overlong, three bytes
      {"\xED\xA0\x80", 0, fffd + fffd + fffd},             // a surrogate
      {"\xF4\x90\x80\x80", 0, fffd + fffd + fffd + fffd},  // beyond U+10FFFF
      {"a\xE2\x82", 1, "a" + fffd},                        // cut at the end
      {"\xE2\x82 b", 0, fffd + " b"},                      // cut before a blank
      {"\xF0\x9F\x90\xC3\xA9", 0, fffd + "\xC3\xA9"},      // cut before a character
      {"\x80\xBF", 0, fffd + fffd},                        // stray continuations
      {"\xFF\xFE", 0, fffd + fffd},
  };
  for (const row& r : rows) {
    EXPECT_EQ(first_invalid_utf8(r.text), r.first_invalid) << r.text;
    EXPECT_EQ(valid_utf8(r.text), r.replaced) << r.text;
    EXPECT_EQ(first_invalid_utf8(valid_utf8(r.text)), none) << r.text;
  }
}

}  // namespace
}  // namespace tarnwick
