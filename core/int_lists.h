// Element-wise helpers on lists of counts (lineages per locus and the like).
#pragma once

#include <cstddef>
#include <vector>

#include "core/error.h"

namespace tarnwick {

// The largest value of a list that is not empty.
inline int maximum(const std::vector<int>& values) {
  if (values.empty()) throw internal_error("maximum of an empty list");
  int largest = values[0];
  for (std::size_t i = 1; i < values.size(); ++i) {
    if (values[i] > largest) largest = values[i];
  }
  return largest;
}

// a[i] -= b[i] for every index of a; b may be longer.
inline void subtract(std::vector<int>& a, const std::vector<int>& b) {
  if (b.size() < a.size()) throw internal_error("subtract: second list shorter than the first");
  for (std::size_t i = 0; i < a.size(); ++i) a[i] -= b[i];
}

// a[i] += b[i] for every index of a; b may be longer.
inline void addto(std::vector<int>& a, const std::vector<int>& b) {
  if (b.size() < a.size()) throw internal_error("addto: second list shorter than the first");
  for (std::size_t i = 0; i < a.size(); ++i) a[i] += b[i];
}

}  // namespace tarnwick
