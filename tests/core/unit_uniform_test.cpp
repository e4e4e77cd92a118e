// The comparison on the output must answer as Boost's uniform does, for every
// kind of probability and at the outputs where the answer changes.
#include <gtest/gtest.h>

#include <boost/random/uniform_real_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/replayed_output.h"
#include "core/unit_uniform.h"

namespace {

TEST(UnitUniform, AnswersAsBoostsUniformDoes) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<double> probabilities{
      0.0, -0.0, tiny, 1e-300, std::ldexp(1.0, -32), std::ldexp(3.0, -33), 9.018005438307779e-05,
      0.05, 1.0 / 3.0, 0.5, std::nextafter(0.5, 0.0), 0.999999999, std::nextafter(1.0, 0.0), 1.0,
      1.5, 1e300, inf, -0.1, -inf, std::nan("")};
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (const double p : probabilities) {
    // Outputs around the step of p and at both ends.
    std::vector<double> around{0.0, 4294967295.0};
    if (p > 0 && p < 1) around.push_back(std::floor(p * 4294967296.0));
    for (const double centre : around)
      for (double d = -3; d <= 3; ++d) {
        const double v = centre + d;
        if (v < 0 || v > 4294967295.0) continue;
        tarnwick::replayed_output engine_x{static_cast<std::uint32_t>(v)};
        EXPECT_EQ(tarnwick::unit_uniform_below(engine_x.x, p), uniform(engine_x) < p)
            << "p " << p << " output " << v;
      }
  }
}

}  // namespace
