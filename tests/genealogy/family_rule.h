// The rule a child is assigned to a family by, written out for the tests.
#pragma once

#include <cstddef>

#include "genealogy/genealogy.h"

namespace tarnwick::testing {

// The first family whose running sum of counts exceeds x; the last family when
// none does.
inline std::size_t family_of(const family_list& families, double x) {
  long long cumulative = 0;
  for (std::size_t q = 0; q < families.size(); ++q) {
    cumulative += families[q];
    if (x < static_cast<double>(cumulative)) return q;
  }
  return families.size() - 1;
}

}  // namespace tarnwick::testing
