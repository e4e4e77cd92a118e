// The tree node: fields, descendant counts and its text line.
#include "genealogy/node.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tarnwick {
namespace {

TEST(Node, ANewNodeHasNoBranchUntilItsParentIsFound) {
  std::ostringstream out;
  out << node(7, 3, 1, {2, 5}, {1, 0, 2});
  EXPECT_EQ(out.str(),
            "Node 7 in deme 1 at time 3 with branchlength 0 with children 2 5 , with descendants 1 0 2 ");
}

TEST(Node, AddDescendantsUsesOnlyTheLengthOfItsOwnList) {
  node n(0, 0, 0, {}, {1, 0});
  n.add_descendants({2, 3, 100});
  EXPECT_EQ(n.descendants, (std::vector<int>{3, 3}));
  n.add_descendants({1});  // a shorter list adds into the first entries only
  EXPECT_EQ(n.descendants, (std::vector<int>{4, 3}));
  EXPECT_EQ(n.pending, 1);  // the descendants it was made with, not those added
  EXPECT_EQ(node(5, 2, 1, {0, 1}, {1, 0, 2}).pending, 3);
}

TEST(Node, OutputLine) {
  struct example {
    node n;
    int branchlength;
    const char* line;
  };
  const example cases[] = {
      {node(0, 0, 0, {}, {1, 0}), 0,
       "Node 0 in deme 0 at time 0 with branchlength 0 with children , with descendants 1 0 "},
      {node(9, 3, 1, {4, 2, 7}, {1, 0, 2}), 4,
       "Node 9 in deme 1 at time 3 with branchlength 4 with children 4 2 7 , with descendants 1 0 2 "},
  };
  for (example c : cases) {
    c.n.branchlength = c.branchlength;
    c.n.pending = 0;  // the trace does not show it
    std::ostringstream out;
    out << c.n;
    EXPECT_EQ(out.str(), c.line);
  }
}

}  // namespace
}  // namespace tarnwick
