// One node of the tree of one locus.
#pragma once

#include <cstddef>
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
  // The ancestor in which the lineages of x and y meet: its children x and
  // y, the descendants of both (over the length of x's list), the pending
  // copies of both.
  node(int number_, std::int64_t time_, int deme_, const node& x, const node& y)
      : number(number_),
        deme(deme_),
        pending(x.pending + y.pending),
        time(time_),
        children{x.number, y.number},
        descendants(x.descendants) {
    add_descendants(y.descendants);
  }

  // Adds the list entrywise into descendants, over the length of descendants.
  void add_descendants(const count_list& other) {
    // Only the first entries of a longer list count.
    const std::size_t n = descendants.size() < other.size() ? descendants.size() : other.size();
    for (std::size_t i = 0; i < n; ++i) descendants[i] += other[i];
  }

  // The ints first, then the 64-bit values, which counts with a tree of
  // 4S - 1 nodes at every locus.
  int number;
  int deme;
  // The sampled copies below the node, of the deme its lineage now lives in,
  // that have not yet been found entering that deme (backwards: leaving it).
  // Only that deme can have such copies: a copy whose lineage left its deme
  // entered it there. An entry sets the count to 0, so each copy is counted
  // at its most recent entry only. A new node has all its descendants
  // pending; an ancestor, the sum of its children's. Not printed.
  int pending;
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
