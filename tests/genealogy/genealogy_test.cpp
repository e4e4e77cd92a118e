// The genealogy of one chromosome: construction from the sample, merges of
// packages that share a parent, the final ordering and the printed trees.
#include "genealogy/genealogy.h"

#include <gtest/gtest.h>

#include <sstream>

#include "core/error.h"
#include "tests/genealogy/packages.h"

namespace tarnwick {
namespace {

// A sample of 2, 0 and 1 individuals at three loci: each individual has two copies, so every locus
// starts with (2 + 0 + 1) * 2 = 6 lineages. The start state is checked first, then a full build
// from the same object.
TEST(Genealogy, ConstructorExample) {
  std::ostringstream trace;
  genealogy g({2, 0, 1}, 3, 'p', &trace);
  EXPECT_EQ(trace.str(), "total number of lineages per locus: 6\n");
  EXPECT_EQ(g.numberofdemes, 3);
  // The sizes are asserted, not just expected, because the packages are indexed right after; a
  // wrong size has to end the test here.
  ASSERT_EQ(g.lineages.size(), 3u);
  ASSERT_EQ(g.lineages[0].size(), 2u);
  EXPECT_TRUE(g.lineages[1].empty());
  ASSERT_EQ(g.lineages[2].size(), 1u);
  // These pointers go into g.lineages, so they are used only before the build below.
  const lineage_package* packages[] = {&g.lineages[0][0], &g.lineages[0][1], &g.lineages[2][0]};
  ASSERT_EQ(g.trees.size(), 3u);
  for (int p = 0; p < 3; ++p) {
    for (int h = 0; h < 2; ++h)
      for (int s = 0; s < 3; ++s) {
        const node* x = testing::node_at(g.trees, *packages[p], h, s);
        ASSERT_NE(x, nullptr);
        // Numbers run on across demes, two per individual: the one in deme 2 is p = 2, so its
        // copies are 4 and 5, and the same numbers recur at each locus.
        EXPECT_EQ(x->number, 2 * p + h);
        EXPECT_EQ(x->descendants, p == 2 ? (std::vector<int>{0, 0, 1}) : (std::vector<int>{1, 0, 0}));
      }
  }
  // The sampled nodes are in every locus's store, at the positions of their numbers.
  for (const auto& store : g.trees) {
    ASSERT_EQ(store.size(), 6u);
    for (int k = 0; k < 6; ++k) EXPECT_EQ(store[k].number, k);
  }
  EXPECT_EQ(g.lineagesperlocus, (std::vector<int>{6, 6, 6}));
  // The last number given out, not the next one: six lineages are numbered 0 to 5.
  EXPECT_EQ(g.lastnumber, (std::vector<int>{5, 5, 5}));
  // Deme 2 was founded by 3 migrants from the source in the one generation
  // recorded: the deme-2 individual came as a migrant, so each of its two
  // copies leaves {time 1, deme 2, 1 copy} at every locus. Each tree has
  // 2 * 6 - 1 = 11 nodes, and its root holds twice the sample sizes.
  engine rng(5);
  // Three loci take two rates, one fewer than the loci.
  g.build(history_t{{{100, 0, 0}}, {{100, 0, 3}, {0, 2, 3}}}, {0.5, 0.5}, {}, rng);
  ASSERT_EQ(g.trees.size(), 3u);
  for (const auto& tree : g.trees) {
    ASSERT_EQ(tree.size(), 11u);
    EXPECT_EQ(tree.back().descendants, (std::vector<int>{4, 0, 2}));
  }
  const std::vector<migration_record> twice{{1, 2, 1}, {1, 2, 1}};
  ASSERT_EQ(g.migrationrecords.size(), 3u);
  for (const auto& records : g.migrationrecords) EXPECT_EQ(records, twice);
}

TEST(Genealogy, ConstructorEdgeSamples) {
  // A negative size adds nothing and does not shift the later numbers.
  const genealogy negative({-3, 1}, 2, 'p');
  EXPECT_TRUE(negative.lineages[0].empty());
  // The only individual gets numbers 0 and 1, so its second copy is 1 even though a deme of size
  // -3 comes before it.
  EXPECT_EQ(testing::node_at(negative.trees, negative.lineages[1][0], 1, 0)->number, 1);
  EXPECT_EQ(negative.lastnumber, (std::vector<int>{1, 1}));
  const genealogy none({0, 0}, 2, 'p');
  EXPECT_EQ(none.lineagesperlocus, (std::vector<int>{0, 0}));
  // With no lineage the last number is one below 0, the first number.
  EXPECT_EQ(none.lastnumber, (std::vector<int>{-1, -1}));
  try {
    genealogy bad({1}, -1, 'p');
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::usage);
    EXPECT_NE(std::string(e.what()).find("-1 loci"), std::string::npos);
  }
}

// Three lineages meeting in one parent in the same generation must give one node with three
// children, not two nodes of two. The merges are made by hand, one after the other.
TEST(Genealogy, ThreeLineagesMeetInOneParent) {
  std::ostringstream trace;
  genealogy g({3}, 1, 'p', &trace);
  // Only the nodes go; the counters keep their start values of 6 lineages and last number 5, which
  // the checks below count from.
  g.trees[0].clear();
  g.ancestors[0].push_back(testing::package_of(g.trees, {{0, 0, node(0, 0, 0, {}, {1})}}));
  lineage_package second = testing::package_of(g.trees, {{0, 0, node(2, 0, 0, {}, {1})}});
  lineage_package third = testing::package_of(g.trees, {{0, 0, node(4, 0, 0, {}, {1})}});
  g.coalesce(second, 0, 0, 1);
  EXPECT_EQ(g.lineagesperlocus[0], 5);
  // The parent's slot already holds the ancestor made at time 1, so this lineage joins it as
  // another child.
  g.coalesce(third, 0, 0, 1);
  EXPECT_EQ(g.lineagesperlocus[0], 4);  // two fewer in all
  EXPECT_EQ(g.lastnumber[0], 6);        // one new ancestor only
  const node* ancestor = testing::node_at(g.trees, g.ancestors[0][0], 0, 0);
  ASSERT_NE(ancestor, nullptr);
  EXPECT_EQ(ancestor->number, 6);
  EXPECT_EQ(ancestor->children, (std::vector<int>{0, 2, 4}));
  EXPECT_EQ(ancestor->descendants, (std::vector<int>{3}));
  ASSERT_EQ(g.trees[0].size(), 4u);  // the three and their ancestor
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(g.trees[0][k].number, 2 * k);
    // Time of the merge less time of the node: 1 - 0.
    EXPECT_EQ(g.trees[0][k].branchlength, 1);
  }
  // The event is written once, when the ancestor is made; the third lineage adds no line.
  EXPECT_EQ(trace.str(), "total number of lineages per locus: 6\ncoalescent event!\n");
}

// Packages that share a parent but no slot (copy and locus) are only put together: nothing
// coalesces, and no count or number changes.
TEST(Genealogy, MergeThatSettlesNothing) {
  std::ostringstream trace;
  genealogy g({2}, 2, 'p', &trace);
  for (auto& store : g.trees) store.clear();
  g.ancestors[0].push_back(testing::package_of(g.trees, {{0, 0, node(0, 0, 0, {}, {1})}}));
  // Number 2 is copy 1 at locus 0 and number 3 is copy 0 at locus 1, while the parent holds only
  // copy 0 at locus 0.
  lineage_package arriving = testing::package_of(
      g.trees, {{1, 0, node(2, 0, 0, {}, {1})}, {0, 1, node(3, 0, 0, {}, {1})}});
  g.coalesce(arriving, 0, 0, 1);
  EXPECT_EQ(g.lastnumber, (std::vector<int>{3, 3}));
  EXPECT_EQ(g.lineagesperlocus, (std::vector<int>{4, 4}));
  EXPECT_EQ(g.trees[0].size(), 2u);  // no new node
  EXPECT_EQ(g.trees[1].size(), 1u);
  const lineage_package& q = g.ancestors[0][0];
  EXPECT_EQ(q.numberoflineages, 3);
  EXPECT_EQ(testing::node_at(g.trees, q, 1, 0)->number, 2);
  EXPECT_EQ(testing::node_at(g.trees, q, 0, 1)->number, 3);
  const std::string line = "Some lineages at different loci are combined into one lineage package!\n";
  // One line for each lineage moved, here two.
  EXPECT_EQ(trace.str(), "total number of lineages per locus: 4\n" + line + line);
}

TEST(Genealogy, SortFinalOrdersByNumber) {
  genealogy g({0}, 2, 'p');
  // Time is set equal to number here, so a node whose number alone was swapped would show.
  for (int number : {0, 1, 5, 2, 3, 4, 6}) g.trees[0].push_back(node(number, number, 0, {}, {0}));
  for (int number : {2, 0, 1}) g.trees[1].push_back(node(number, 0, 0, {}, {0}));
  g.sort_final();
  ASSERT_EQ(g.trees[0].size(), 7u);
  for (int k = 0; k < 7; ++k) {
    EXPECT_EQ(g.trees[0][k].number, k);
    EXPECT_EQ(g.trees[0][k].time, k);  // the whole node moved, not only its number
  }
  for (int k = 0; k < 3; ++k) EXPECT_EQ(g.trees[1][k].number, k);

  genealogy broken({0}, 1, 'p');
  // Three nodes must carry 0, 1 and 2; with 2 twice and 1 absent no order fits, and the sort has
  // to throw.
  for (int number : {0, 2, 2}) broken.trees[0].push_back(node(number, 0, 0, {}, {0}));
  try {
    broken.sort_final();
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::internal);
    EXPECT_NE(std::string(e.what()).find("sort_final"), std::string::npos);
  }
}

TEST(Genealogy, PrintWritesEveryLocus) {
  genealogy g({0}, 2, 'p');
  g.trees[0].push_back(node(0, 0, 0, {}, {1}));
  g.trees[1].push_back(node(0, 0, 0, {}, {1}));
  // Children 3 and 4 are not in this tree: printing writes the stored numbers without looking the
  // nodes up.
  g.trees[1].push_back(node(1, 2, 0, {0, 3, 4}, {3}));
  std::ostringstream out;
  g.print(out);
  // Each list entry is followed by a space, so an empty list leaves just the one before the comma.
  EXPECT_EQ(out.str(),
            "Genealogy for locus 0:\n"
            "Node 0 in deme 0 at time 0 with branchlength 0 with children , with descendants 1 \n"
            "Genealogy for locus 1:\n"
            "Node 0 in deme 0 at time 0 with branchlength 0 with children , with descendants 1 \n"
            "Node 1 in deme 0 at time 2 with branchlength 0 with children 0 3 4 , with descendants 3 \n");
  // Zero loci are accepted, unlike -1, and print no heading at all.
  const genealogy noloci({1}, 0, 'p');
  std::ostringstream nothing;
  noloci.print(nothing);
  EXPECT_EQ(nothing.str(), "");
}

}  // namespace
}  // namespace tarnwick
