// One node of the tree of one locus.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <vector>

namespace tarnwick {

class node {
 public:
  node(int number, std::int64_t time, int deme, const std::vector<int>& children,
       const std::vector<int>& descendants);

  // Adds the list entrywise into descendants, over the length of descendants.
  void add_descendants(const std::vector<int>& other);

  // The two ints first, then the 64-bit values: no padding (72 bytes, not
  // 80), which counts with a tree of 4S - 1 nodes at every locus.
  int number;
  int deme;
  // Generations back from the sample, in 64 bits: after the records the
  // coalescent in a source of about 10^9 individuals passes 2^31.
  std::int64_t time;
  std::int64_t branchlength = 0;
  std::vector<int> children;
  std::vector<int> descendants;
};

// One line's text (no end of line).
std::ostream& operator<<(std::ostream& out, const node& n);

}  // namespace tarnwick
