// One node of the tree of one locus.
#pragma once

#include <cstdint>
#include <iosfwd>

#include "core/inline_list.h"

namespace tarnwick {

// Two children inline (three or more are rare), and the descendants of up to
// four demes: a node of such a run allocates nothing.
using child_list = inline_list<2>;
using count_list = inline_list<4>;

class node {
 public:
  node(int number, std::int64_t time, int deme, child_list children, count_list descendants);

  // Adds the list entrywise into descendants, over the length of descendants.
  void add_descendants(const count_list& other);

  // The two ints first, then the 64-bit values: no padding (64 bytes with
  // the lists), which counts with a tree of 4S - 1 nodes at every locus.
  int number;
  int deme;
  // Generations back from the sample, in 64 bits: after the records the
  // coalescent in a source of about 10^9 individuals passes 2^31.
  std::int64_t time;
  std::int64_t branchlength = 0;
  child_list children;
  count_list descendants;
};

// One line's text (no end of line).
std::ostream& operator<<(std::ostream& out, const node& n);

}  // namespace tarnwick
