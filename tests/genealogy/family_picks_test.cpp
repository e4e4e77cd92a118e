// The families children are assigned to, with few children in a call (short
// lists, scanned) and with many (a tree of 16-bit or of 32-bit sums over the
// families): all must take the first family whose running sum of the
// remaining counts exceeds x.
#include <gtest/gtest.h>

#include <array>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>

#include "genealogy/genealogy.h"
#include "tests/genealogy/family_rule.h"
#include "tests/genealogy/packages.h"

namespace tarnwick {
namespace {

// The counts left after `children` picks with the given uniforms, by the rule
// itself.
family_list expected_after(family_list families, const std::vector<double>& uniforms) {
  long long offspring = 0;
  for (int w : families) offspring += w;
  for (std::size_t i = 0; i < uniforms.size(); ++i) {
    const double x = static_cast<double>(offspring - static_cast<long long>(i)) * uniforms[i];
    families[testing::family_of(families, x)] -= 1;
  }
  return families;
}

TEST(FamilyPicks, FewAndManyChildrenFollowTheRunningSumRule) {
  engine lists(99);
  boost::random::uniform_smallint<int> length(1, 300);
  boost::random::uniform_smallint<int> count(0, 6);
  // 8 children or fewer are scanned, more go through the tree.
  // Some lists long enough for every depth of the tree (nodes of 16: one
  // level up to 16 families, four from 4097 on) and its partial last nodes.
  const int long_lists[] = {16, 17, 256, 257, 4096, 4097, 4113, 5000};
  for (int children : {1, 2, 7, 8, 9, 10, 40, 120, 600}) {
    for (int trial = 0; trial < 30; ++trial) {
      const int n = trial % 5 == 4 ? long_lists[(trial / 5 + children) % 8] : length(lists);
      family_list families(static_cast<std::size_t>(n));
      for (int& w : families) w = count(lists);
      families[0] += children;  // enough offspring for every child
      // Not for a single family: it holds the children's offspring.
      const bool several = families.size() > 1;
      if (several && trial % 6 == 1) families.back() = -1;  // the last family below 0
      if (several && trial % 6 == 2) families[families.size() / 2] = -1;  // one elsewhere
      if (several && trial % 6 == 3) families.back() = 0;
      // Sums of 16 bits up to a total of 32767 before the last family, of 32
      // bits beyond: both sides of the bound, and totals far past it.
      long long searched = 0;
      for (std::size_t f = 0; f + 1 < families.size(); ++f) searched += families[f];
      if (several && (trial == 4 || trial == 24))
        families[0] += static_cast<int>((trial == 4 ? 32767 : 32768) - searched);
      if (trial % 10 == 9)
        for (int& w : families) w *= 40;

      // Model 'b': the first draws of the call are the children's uniforms.
      genealogy g({0, 0}, 1, 'b');
      for (int number = 0; number < children; ++number)
        g.lineages[1].push_back(
            testing::package_of(g.trees, {{0, 0, node(2 * number, 0, 1, {}, {0, 1})}}));
      g.lineagesperlocus = {children};
      g.lastnumber = {2 * children};
      std::vector<std::array<int, 2>> placements;
      for (int k = 0; k < children; ++k) placements.push_back({1, k});

      engine rng(static_cast<std::uint32_t>(1000 * children + trial));
      engine replay = rng;
      std::vector<double> uniforms;
      for (int k = 0; k < children; ++k)
        uniforms.push_back(boost::random::uniform_real_distribution<double>(0.0, 1.0)(replay));
      const family_list expected = expected_after(families, uniforms);

      g.ancestorfinding(placements, 1, 1000, families, {}, 1, rng);
      ASSERT_EQ(families, expected) << children << " children, trial " << trial;
      // No lineage is lost: those in the parents are those still counted.
      int lineages = 0;
      for (const lineage_package& p : g.ancestors[1]) lineages += p.numberoflineages;
      EXPECT_EQ(lineages, g.lineagesperlocus[0]) << children << " children, trial " << trial;
    }
  }
}

}  // namespace
}  // namespace tarnwick
