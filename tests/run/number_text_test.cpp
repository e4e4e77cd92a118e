// Row numbers written without a stream must be the characters the stream
// wrote: special values, rounding at the sixth digit, the switch between
// fixed and exponent form, and doubles of every exponent.
#include "files/number_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>

#include "core/nan.h"

namespace tarnwick {
namespace {

template <typename Number>
void expect_as_stream(Number v) {
  std::ostringstream stream;
  stream << v;
  std::string text;
  append_number(text, v);
  ASSERT_EQ(text, stream.str()) << "bits of " << stream.str();
}

TEST(NumberText, SpecialValuesAndBoundaries) {
  const double inf = std::numeric_limits<double>::infinity();
  for (double v : {0.0, -0.0, quiet_nan(), -quiet_nan(), zero_over_zero(), inf, -inf,
                   std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::max(),
                   std::numeric_limits<double>::lowest(), 1e-5, 9.99999e-5, 0.0001, 0.00009999995,
                   999999.0, 999999.5, 1e6, 9999995.0, 0.5, 1.0 / 3.0, 2.0 / 3.0, 123456.5, 0.1})
    expect_as_stream(v);
  // The string of a NaN of either sign, as the result files show them.
  std::string text;
  append_number(text, quiet_nan());
  text += ' ';
  append_number(text, zero_over_zero());
  EXPECT_EQ(text, "nan -nan");
  for (long long v : {0LL, -1LL, 2147483647LL, -2147483648LL, 9223372036854775807LL})
    expect_as_stream(v);
  for (int v : {0, 7, -42, 2147483647}) expect_as_stream(v);
}

TEST(NumberText, RoundingAtTheSixthDigitOfEveryExponent) {
  // Halfway between two six-digit values, and one step either side of it.
  for (int e = -320; e <= 308; e += 3)
    for (long m = 100000; m < 1000000; m += 9973) {
      const double v = (static_cast<double>(m) + 0.5) * std::pow(10.0, e - 5);
      for (double w : {v, std::nextafter(v, 0.0), std::nextafter(v, std::numeric_limits<double>::infinity())}) {
        expect_as_stream(w);
        expect_as_stream(-w);
      }
    }
}

TEST(NumberText, RandomBitPatterns) {
  std::mt19937_64 bits(2026);
  for (int i = 0; i < 300000; ++i) {
    const std::uint64_t b = bits();
    double v;
    std::memcpy(&v, &b, sizeof v);
    expect_as_stream(v);
  }
}

}  // namespace
}  // namespace tarnwick
