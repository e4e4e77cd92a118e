// One node of the tree of one locus.
#pragma once

#include <iosfwd>
#include <vector>

namespace tarnwick {

class node {
 public:
  node(int number, int time, int deme, const std::vector<int>& children,
       const std::vector<int>& descendants);

  // Adds the list entrywise into descendants, over the length of descendants.
  void add_descendants(const std::vector<int>& other);

  int number;
  int time;
  std::vector<int> children;
  int deme;
  int branchlength = 0;
  std::vector<int> descendants;
};

// One line's text (no end of line).
std::ostream& operator<<(std::ostream& out, const node& n);

}  // namespace tarnwick
