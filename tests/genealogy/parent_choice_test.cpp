// Parent choice in one deme: the source families drawn afresh, the draw
// counts of each way of choosing, and which lineages can share a parent.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <sstream>

#include "core/error.h"
#include "genealogy/genealogy.h"
#include "tests/genealogy/family_rule.h"
#include "tests/genealogy/packages.h"

namespace tarnwick {
namespace {

using placements_t = std::vector<std::array<int, 2>>;

TEST(ParentChoice, SourceFamiliesAreDrawnAlsoWithNothingToPlace) {
  struct example {
    char model;
    int n;
    family_list expected;  // empty: only the sum is known
    bool one_draw_per_family;
  };
  const example cases[] = {
      {'t', 7, {2, 2, 2, 1}, false},
      {'f', 25, {1, 3, 1, 3, 2, 2, 2, 2, 2, 2, 2, 2}, false},
      {'f', 1, {}, false},
      {'g', 40, {}, true},
      {'m', 40, {}, true},
  };
  for (const example& c : cases) {
    genealogy g({1}, 1, c.model);
    engine rng(11);
    family_list families{99};
    g.ancestorfinding({}, 0, c.n, families, {}, 1, rng);
    if (c.model == 'f' || c.model == 't') {
      EXPECT_EQ(families, c.expected) << c.model << " " << c.n;
      EXPECT_EQ(rng.outputs(), 0u);
    } else {
      EXPECT_EQ(std::accumulate(families.begin(), families.end(), 0), c.n) << c.model;
      if (c.one_draw_per_family) {
        EXPECT_EQ(rng.outputs(), families.size()) << c.model;
      }
    }
    EXPECT_TRUE(g.ancestors[0].empty());
  }
  // Each family size is capped by the offspring left, and zeros stay.
  for (char model : {'b', 'c', 'd', 'h', 'i', 'n', 'q'}) {
    genealogy g({1}, 1, model);
    engine rng(3);
    family_list families;
    g.ancestorfinding({}, 0, 31, families, {}, 1, rng);
    EXPECT_EQ(std::accumulate(families.begin(), families.end(), 0), 31) << model;
    EXPECT_GT(rng.outputs(), 0u) << model;
  }
}

TEST(ParentChoice, DrawCountsPerWay) {
  // One package of two lineages (L = 1) placed in deme j: recombine takes
  // two draws and yields two parent packages.
  struct example {
    char model;
    int j;
    family_list families;
    std::uint64_t outputs;
  };
  const example cases[] = {
      {'p', 0, {}, 2 + 2},           // recombine, one pick per parent package
      {'e', 0, {}, 2 + 2},           // the source under 'e' chooses uniformly
      {'b', 1, {1, 1}, 1 + 2 + 1},   // family uniform, recombine, side uniform
      {'g', 1, {1, 1}, 1 + 2 + 2 + 1},  // plus the two parent picks
      {'t', 0, {}, 1 + 2 + 2 + 1},   // source families of 't' take no draws
  };
  for (const example& c : cases) {
    genealogy g({0, 0}, 1, c.model);
    g.lineages[0].push_back(testing::package_of(
        g.trees, {{0, 0, node(0, 0, 0, {}, {1, 0})}, {1, 0, node(1, 0, 0, {}, {1, 0})}}));
    engine rng(21);
    family_list families = c.families;
    g.ancestorfinding({{0, 0}}, c.j, 10, families, {}, 1, rng);
    EXPECT_EQ(rng.outputs(), c.outputs) << c.model;
    std::size_t lineages = 0;
    for (const auto& p : g.ancestors[static_cast<std::size_t>(c.j)])
      lineages += static_cast<std::size_t>(p.numberoflineages);
    EXPECT_EQ(lineages, 2u) << c.model;
  }
}

// Two packages of one lineage each (locus 0, copy 0) placed in deme 1.
genealogy two_children(char model, std::ostream* trace = nullptr) {
  genealogy g({0, 0}, 1, model, trace);
  for (int number : {0, 2})
    g.lineages[1].push_back(testing::package_of(g.trees, {{0, 0, node(number, 0, 1, {}, {0, 1})}}));
  g.lineagesperlocus = {2};
  g.lastnumber = {3};
  return g;
}

TEST(ParentChoice, FamilyPicksMatchTheFirstFamilyWhoseRunningSumExceedsX) {
  // One placement per call on the same, consumed family list: each call's
  // first uniform decides the family, which a plain scan must agree with.
  engine lists(17);
  boost::random::uniform_smallint<int> length(1, 60);
  boost::random::uniform_smallint<int> count(0, 4);
  for (int trial = 0; trial < 200; ++trial) {
    family_list families(static_cast<std::size_t>(length(lists)));
    for (int& w : families) w = count(lists);
    if (trial % 5 == 1) families.back() = -1;                 // a last family below 0
    if (trial % 5 == 2) families[families.size() / 2] = -1;  // a negative count elsewhere
    family_list expected = families;
    genealogy g({0, 0}, 1, 'b');
    const int children = 250;
    for (int number = 0; number < children; ++number)
      g.lineages[1].push_back(testing::package_of(g.trees, {{0, 0, node(number, 0, 1, {}, {0, 1})}}));
    engine rng(static_cast<std::uint32_t>(trial));
    for (int k = 0; k < children; ++k) {
      long long offspring = 0;
      for (int w : families) offspring += w;
      if (offspring < 1) break;
      engine replay = rng;
      const double x = static_cast<double>(offspring) *
                       boost::random::uniform_real_distribution<double>(0.0, 1.0)(replay);
      expected[testing::family_of(expected, x)] -= 1;
      g.ancestors[1].clear();
      g.ancestorfinding({{1, k}}, 1, 10, families, {}, 1, rng);
      ASSERT_EQ(families, expected) << "trial " << trial << " child " << k;
    }
  }
}

TEST(ParentChoice, WhoCanShareAParent) {
  for (std::uint32_t seed = 1; seed <= 40; ++seed) {
    // Different families under 'b' never share parents.
    genealogy apart = two_children('b');
    engine rng(seed);
    family_list families{1, 1};
    apart.ancestorfinding({{1, 0}, {1, 1}}, 1, 4, families, {}, 1, rng);
    EXPECT_EQ(apart.ancestors[1].size(), 2u);
    EXPECT_EQ(families, (family_list{0, 0}));
    // Under 'g' parents are drawn among N = 1: everybody meets in it.
    genealogy together = two_children('g');
    family_list two{1, 1};
    together.ancestorfinding({{1, 0}, {1, 1}}, 1, 1, two, {}, 1, rng);
    EXPECT_EQ(together.ancestors[1].size(), 1u);
    // A family of size 0 is never chosen: both children are in family 1,
    // whose parents under 'b' are 1 and 2.
    std::ostringstream trace;
    genealogy zero = two_children('b', &trace);
    family_list gaps{0, 2, 0};
    zero.ancestorfinding({{1, 0}, {1, 1}}, 1, 4, gaps, {}, 1, rng);
    EXPECT_EQ(gaps, (family_list{0, 0, 0}));
    EXPECT_EQ(trace.str().find("pick individual 3"), std::string::npos);
    EXPECT_EQ(trace.str().find("pick individual 4"), std::string::npos);
  }
}

TEST(ParentChoice, SiblingsUnderFMeetOnTheSameCopy) {
  // Two children of one family under 'f' have the same parents; over many
  // seeds their lineages sometimes reach the same parental copy and coalesce.
  int coalesced = 0;
  const int trials = 400;
  for (int t = 0; t < trials; ++t) {
    genealogy g = two_children('f');
    engine rng(static_cast<std::uint32_t>(500 + t));
    family_list families{2};
    g.ancestorfinding({{1, 0}, {1, 1}}, 1, 2, families, {}, 1, rng);
    if (g.lastnumber[0] == 4) {
      ++coalesced;
      ASSERT_EQ(g.trees[0].size(), 3u);  // the two children and their ancestor
      EXPECT_EQ(g.lineagesperlocus[0], 1);
    }
  }
  // Same parent (1/2) and same copy (1/2).
  EXPECT_NEAR(coalesced / double(trials), 0.25, 4 * std::sqrt(0.25 * 0.75 / trials));
}

TEST(ParentChoice, ImpossiblePlacementsStop) {
  struct example {
    char model;
    int j;
    int n;
    family_list families;
    std::size_t placed;
    const char* fragment;
  };
  const example cases[] = {
      {'b', 1, 4, {1}, 2, "families hold only 1 offspring"},
      {'b', 1, 4, {}, 1, "families hold only 0 offspring"},
      {'f', 0, 1, {}, 1, "no family to place them in"},
      {'p', 1, 0, {}, 2, "which had 0 individuals in the parent generation"},
  };
  for (const example& c : cases) {
    genealogy g = two_children(c.model);
    engine rng(1);
    family_list families = c.families;
    try {
      const placements_t both{{1, 0}, {1, 1}};
      g.ancestorfinding(placements_t(both.begin(), both.begin() + static_cast<long>(c.placed)), c.j,
                        c.n, families, {}, 7, rng);
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::stopped);
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("step 7"), std::string::npos) << e.what();
    }
  }
  // A letter outside the tables would draw source families for ever.
  genealogy g({1}, 1, 'z');
  engine rng(1);
  family_list families;
  EXPECT_THROW(g.ancestorfinding({}, 0, 10, families, {}, 1, rng), error);
}

}  // namespace
}  // namespace tarnwick
