// The expected joint site frequency spectrum on hand-built trees.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/error.h"
#include "genealogy/genealogy.h"
#include "hand_trees.h"

namespace tarnwick {
namespace {

using test::inner;
using test::leaf;
using test::with_trees;

// One individual per deme: copies 0, 1 in deme 0, copies 2, 3 in deme 1.
//   node 4 = (0, 2) at time 3, node 5 = (1, 4) at time 5, root 6 = (3, 5) at 8.
std::vector<node> two_deme_tree(std::int64_t stretch) {
  const std::int64_t s = stretch;
  return {leaf(0, 0, 2, 3 * s),
          leaf(1, 0, 2, 5 * s),
          leaf(2, 1, 2, 3 * s),
          leaf(3, 1, 2, 8 * s),
          inner(4, 3 * s, {0, 2}, {1, 1}, 2 * s),
          inner(5, 5 * s, {1, 4}, {2, 1}, 3 * s),
          inner(6, 8 * s, {3, 5}, {2, 2}, 0)};
}

TEST(ExpectedJSFS, CellsOfAHandTree) {
  const genealogy g = with_trees({1, 1}, {two_deme_tree(1), two_deme_tree(2)});
  const double mu = 0.25;
  const jsfs_table e = g.expectedJSFS(mu, {1, 1});
  ASSERT_EQ(e.rows(), 3u);
  ASSERT_EQ(e.columns(), 3u);
  ASSERT_EQ(e.loci(), 2u);
  // Branch lengths per cell at stretch 1; the second locus has them doubled.
  const double lengths[3][3] = {{0, 3 + 8, 0}, {3 + 5, 2, 0}, {0, 3, 0}};
  double total = 0.0;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) {
      EXPECT_EQ(e(a, b, 0), lengths[a][b] * mu) << a << "," << b;
      EXPECT_EQ(e(a, b, 1), 2 * lengths[a][b] * mu) << a << "," << b;
      total += e(a, b, 0);
    }
  }
  // The cells of a locus add up to mu times its tree length (24).
  EXPECT_DOUBLE_EQ(total, 24 * mu);
}

TEST(ExpectedJSFS, BranchesBeyondTheIntRange) {
  // Stretched by 1e9 the branches reach 8e9 generations.
  const std::int64_t s = 1000000000;
  const genealogy g = with_trees({1, 1}, {two_deme_tree(s)});
  const jsfs_table e = g.expectedJSFS(1e-9, {1, 1});
  EXPECT_EQ(e(0, 1, 0), static_cast<double>((3 + 8) * s) * 1e-9);
  EXPECT_EQ(e(1, 0, 0), static_cast<double>(3 * s) * 1e-9 + static_cast<double>(5 * s) * 1e-9);
  EXPECT_EQ(e(1, 1, 0), static_cast<double>(2 * s) * 1e-9);
}

TEST(ExpectedJSFS, ScalesWithMu) {
  const genealogy g = with_trees({1, 1}, {two_deme_tree(1)});
  const jsfs_table once = g.expectedJSFS(0.001, {1, 1});
  const jsfs_table twice = g.expectedJSFS(0.002, {1, 1});
  const jsfs_table none = g.expectedJSFS(0.0, {1, 1});
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) {
      EXPECT_DOUBLE_EQ(twice(a, b, 0), 2 * once(a, b, 0));
      EXPECT_EQ(none(a, b, 0), 0.0);
    }
}

TEST(ExpectedJSFS, EmptyDemeGivesOneEntryAndNoLociGiveEmptyCells) {
  // Deme 1 sampled nothing: b has the single entry 0.
  const std::vector<node> tree = {leaf(0, 0, 2, 4), leaf(1, 0, 2, 4),
                                  inner(2, 4, {0, 1}, {2, 0}, 0)};
  const genealogy g = with_trees({1, 0}, {tree});
  const jsfs_table e = g.expectedJSFS(0.5, {1, 0});
  ASSERT_EQ(e.rows(), 3u);
  ASSERT_EQ(e.columns(), 1u);
  EXPECT_EQ(e(0, 0, 0), 0.0);
  EXPECT_EQ(e(1, 0, 0), 4.0);
  EXPECT_EQ(e(2, 0, 0), 0.0);

  const genealogy none = with_trees({1, 1}, {});
  const jsfs_table empty = none.expectedJSFS(0.5, {1, 1});
  EXPECT_EQ(empty.rows(), 3u);
  EXPECT_EQ(empty.columns(), 3u);
  EXPECT_EQ(empty.loci(), 0u);
}

TEST(ExpectedJSFS, InputsItCannotAddressAreInternalErrors) {
  struct error_case {
    std::vector<int> samplesizes;  // of the genealogy and the call
    std::vector<node> tree;
    std::vector<int> call;
    const char* fragment;
  };
  const std::vector<node> three = {leaf(0, 0, 3, 1), leaf(1, 2, 3, 1),
                                   inner(2, 1, {0, 1}, {1, 0, 1}, 0)};
  const std::vector<error_case> cases = {
      {{1, 0, 1}, three, {1, 0, 1}, "exactly two demes, got 3 sample sizes for 3 demes"},
      {{1, 1}, two_deme_tree(1), {1}, "exactly two demes, got 1 sample sizes for 2 demes"},
      {{1, 1}, two_deme_tree(1), {-1, 1}, "sample size -1 of deme 0 is negative"},
      // The call's sample is smaller than the trees: counts beyond it.
      {{1, 1}, two_deme_tree(1), {1, 0}, "node 2 of locus 0 has descendant counts outside"},
      {{1, 1}, {leaf(0, 0, 1, 1)}, {1, 1}, "node 0 of locus 0 has descendant counts outside"},
  };
  for (const auto& c : cases) {
    const genealogy g = with_trees(c.samplesizes, {c.tree});
    try {
      g.expectedJSFS(0.1, c.call);
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::internal);
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tarnwick
