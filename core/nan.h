// The two kinds of missing value the result files tell apart: the quiet NaN
// constant (written "nan") and the result of the division 0.0/0.0, whose sign
// bit is set on x86-64 (written "-nan"). The division goes through a volatile
// so the compiler cannot fold it into a constant of the other sign.
#pragma once

#include <limits>

namespace tarnwick {

inline double quiet_nan() { return std::numeric_limits<double>::quiet_NaN(); }

inline double zero_over_zero() {
  volatile double zero = 0.0;
  return zero / zero;
}

}  // namespace tarnwick
