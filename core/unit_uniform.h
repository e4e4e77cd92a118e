// Whether the uniform on [0, 1) that Boost's uniform_real_distribution<double>
// makes of one engine output lies below p, asked of the output itself.
//
// For a 32-bit engine that uniform is exactly x / 2^32 (a division by a power
// of two), and x / 2^32 < p holds exactly when x < p * 2^32: both sides are
// scaled by the same power of two, which rounds nothing. A NaN p answers
// false, a p of 1 or more true, as the comparison of the uniform does. Same
// output, same answer, without the conversion to a uniform per draw.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/engine.h"

namespace tarnwick {

inline bool unit_uniform_below(engine::result_type x, double p) {
  return static_cast<double>(x) < p * 4294967296.0;
}

// The same question as a threshold fixed once for p, for comparisons made
// many times: the least x with x / 2^32 >= p (0 when p is not above 0, NaN
// included; 2^32 when p is 1 or more), so the uniform is below p exactly
// when x is below it.
inline std::uint64_t unit_uniform_threshold(double p) {
  if (!(p > 0.0)) return 0;
  const double scaled = p * 4294967296.0;  // exact: a power of two
  if (scaled >= 4294967296.0) return std::uint64_t{1} << 32;
  return static_cast<std::uint64_t>(std::ceil(scaled));
}

}  // namespace tarnwick
