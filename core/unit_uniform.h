// Whether the uniform on [0, 1) that Boost's uniform_real_distribution<double>
// makes of one engine output lies below p, asked of the output itself.
//
// For a 32-bit engine that uniform is exactly x / 2^32 (a division by a power
// of two), and x / 2^32 < p holds exactly when x < p * 2^32: both sides are
// scaled by the same power of two, which rounds nothing. A NaN p answers
// false, a p of 1 or more true, as the comparison of the uniform does. Same
// output, same answer, without the conversion to a uniform per draw.
#pragma once

#include "core/engine.h"

namespace tarnwick {

inline bool unit_uniform_below(engine::result_type x, double p) {
  return static_cast<double>(x) < p * 4294967296.0;
}

}  // namespace tarnwick
