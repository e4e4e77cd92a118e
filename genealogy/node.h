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
  // The same for pending.
  void add_pending(const std::vector<int>& other);

  // The two ints first, then the 64-bit values: no padding (96 bytes, not
  // 104), which counts with a tree of 4S - 1 nodes at every locus.
  int number;
  int deme;
  // Generations back from the sample, in 64 bits: after the records the
  // coalescent in a source of about 10^9 individuals passes 2^31.
  std::int64_t time;
  std::int64_t branchlength = 0;
  std::vector<int> children;
  std::vector<int> descendants;
  // Entry d: the sampled copies of deme d below the node whose lineages have
  // not yet been found entering d (backwards: leaving it). A new node has
  // all its descendants pending; an entry into d sets entry d to 0, so each
  // copy is counted at its most recent entry only. Not printed.
  std::vector<int> pending;
};

// One line's text (no end of line).
std::ostream& operator<<(std::ostream& out, const node& n);

}  // namespace tarnwick
