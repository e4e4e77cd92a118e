// Comparison of statistics that may be undefined: a NaN matches only a NaN
// of the same sign, since the result files write the quiet NaN as "nan" and
// the result of 0/0 as "-nan".
#pragma once

#include <gtest/gtest.h>

#include <cmath>

namespace tarnwick::testing {

inline ::testing::AssertionResult same_value(double got, double want, double tolerance = 1e-12) {
  if (std::isnan(want)) {
    if (std::isnan(got) && std::signbit(got) == std::signbit(want)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure()
           << "got " << got << ", want " << (std::signbit(want) ? "-nan (0/0)" : "nan");
  }
  if (got == want) return ::testing::AssertionSuccess();  // also equal infinities
  if (std::fabs(got - want) <= tolerance * std::fmax(1.0, std::fabs(want))) {
    return ::testing::AssertionSuccess();
  }
  return ::testing::AssertionFailure() << "got " << got << ", want " << want;
}

}  // namespace tarnwick::testing
