// Lineage packages: the sampled individual, recombination into parent
// packages (results and draw counts) and the merge of two packages.
#include "genealogy/lineage_package.h"

#include <gtest/gtest.h>

#include <boost/random/uniform_real_distribution.hpp>
#include <cmath>

#include "core/error.h"

namespace tarnwick {
namespace {

// Which parental copy (0 or 1) of which parent package holds the lineage of
// copy h at locus s; -1 if none.
struct place {
  int package;
  int copy;
};
place where(const std::vector<lineage_package>& parents, int number, int s) {
  for (std::size_t p = 0; p < parents.size(); ++p)
    for (int c = 0; c < 2; ++c) {
      const slot& x = parents[p].chromosomes[static_cast<std::size_t>(c)][static_cast<std::size_t>(s)];
      if (x && x->number == number) return {static_cast<int>(p), c};
    }
  return {-1, -1};
}

TEST(LineagePackage, SampledIndividual) {
  const lineage_package p(4, 3, 2, 3);
  EXPECT_EQ(p.numberoflineages, 6);
  for (int h = 0; h < 2; ++h) {
    ASSERT_EQ(p.chromosomes[h].size(), 3u);
    for (const slot& x : p.chromosomes[h]) {
      ASSERT_TRUE(x.has_value());
      EXPECT_EQ(x->number, 4 + h);
      EXPECT_EQ(x->time, 0);
      EXPECT_EQ(x->deme, 2);
      EXPECT_TRUE(x->children.empty());
      EXPECT_EQ(x->descendants, (std::vector<int>{0, 0, 1}));
    }
  }
}

TEST(LineagePackage, RecombineWithRatesZeroAndOne) {
  // rate 0: the three loci of one copy stay together; rate 1: neighbours
  // always land on different parental copies.
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    engine rng(seed);
    lineage_package p(0, 3, 0, 1);
    const auto before = rng.outputs();
    const auto together = p.recombine({0.0, 0.0}, rng);
    EXPECT_EQ(rng.outputs() - before, 6u);
    ASSERT_EQ(together.size(), 2u);
    for (int number = 0; number < 2; ++number) {
      const place first = where(together, number, 0);
      EXPECT_EQ(first.package, number);
      for (int s = 1; s < 3; ++s) EXPECT_EQ(where(together, number, s).copy, first.copy);
    }
    EXPECT_EQ(together[0].numberoflineages, 3);
    EXPECT_EQ(p.numberoflineages, 6);  // the package itself is unchanged
    EXPECT_TRUE(p.chromosomes[0][2].has_value());

    const auto alternating = p.recombine({1.0, 1.0}, rng);
    ASSERT_EQ(alternating.size(), 2u);
    for (int number = 0; number < 2; ++number) {
      EXPECT_NE(where(alternating, number, 0).copy, where(alternating, number, 1).copy);
      EXPECT_EQ(where(alternating, number, 0).copy, where(alternating, number, 2).copy);
    }
  }
}

TEST(LineagePackage, RecombineFollowsTheUniformStream) {
  // Replaying the stream: copy h starts on parental copy 1 when its first
  // uniform is below 0.5 and switches where a uniform falls below the rate.
  const std::vector<double> rates{0.5, 0.2, 0.9};
  int switches = 0;
  const int trials = 4000;
  for (int t = 0; t < trials; ++t) {
    engine rng(1000 + t);
    engine replay(1000 + t);
    boost::random::uniform_real_distribution<double> u(0.0, 1.0);
    lineage_package p(0, 4, 0, 1);
    const auto parents = p.recombine(rates, rng);
    for (int h = 0; h < 2; ++h) {
      int copy = 0;
      for (int s = 0; s < 4; ++s) {
        const double v = u(replay);
        copy = s == 0 ? (v < 0.5 ? 1 : 0) : (v < rates[s - 1] ? 1 - copy : copy);
        EXPECT_EQ(where(parents, h, s).copy, copy);
        EXPECT_EQ(where(parents, h, s).package, h);
      }
    }
    switches += where(parents, 0, 0).copy != where(parents, 0, 1).copy;
  }
  // Rate 0.5: independent, within four standard errors.
  EXPECT_NEAR(switches / double(trials), 0.5, 4 * std::sqrt(0.25 / trials));
}

TEST(LineagePackage, RecombineDrawCountsAndSingleLineage) {
  const std::vector<double> rates{0.3, 0.3};
  // All lineages on copy 1: one parent package, still 2L' draws.
  {
    engine rng(5);
    std::array<chromosome_copy, 2> copies{chromosome_copy(3), chromosome_copy(3)};
    copies[1][0] = node(1, 0, 0, {}, {1});
    copies[1][2] = node(1, 0, 0, {}, {1});
    lineage_package p(copies, 2);
    const auto parents = p.recombine(rates, rng);
    EXPECT_EQ(rng.outputs(), 6u);
    ASSERT_EQ(parents.size(), 1u);
    EXPECT_EQ(parents[0].numberoflineages, 2);
  }
  // One lineage: one draw, stays at its locus, on either copy with 1/2.
  int on_copy_1 = 0;
  const int trials = 4000;
  engine rng(6);
  for (int t = 0; t < trials; ++t) {
    std::array<chromosome_copy, 2> copies{chromosome_copy(3), chromosome_copy(3)};
    copies[0][1] = node(8, 2, 0, {}, {1});
    lineage_package p(copies, 1);
    const auto before = rng.outputs();
    const auto parents = p.recombine(rates, rng);
    ASSERT_EQ(rng.outputs() - before, 1u);
    ASSERT_EQ(parents.size(), 1u);
    const place at = where(parents, 8, 1);
    ASSERT_EQ(at.package, 0);
    on_copy_1 += at.copy;
    // The package's copies are exchanged in place along with the result.
    EXPECT_EQ(p.chromosomes[static_cast<std::size_t>(at.copy)][1].has_value(), true);
  }
  EXPECT_NEAR(on_copy_1 / double(trials), 0.5, 4 * std::sqrt(0.25 / trials));
}

TEST(LineagePackage, RecombineRejectsRatesOfTheWrongLength) {
  engine rng(1);
  lineage_package p(0, 3, 0, 1);
  try {
    p.recombine({0.1}, rng);
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::usage);
    EXPECT_NE(std::string(e.what()).find("1 recombination rates given for a chromosome of 3 loci"),
              std::string::npos);
  }
}

TEST(LineagePackage, InsertOrdinaryCoalescence) {
  // X (time 2) in the receiving package and Y (time 0) meet at time 5 in deme 1.
  std::array<chromosome_copy, 2> q{chromosome_copy(2), chromosome_copy(2)};
  q[1][0] = node(6, 2, 0, {0, 3}, {1, 1});
  lineage_package receiving(q, 1);
  std::array<chromosome_copy, 2> p{chromosome_copy(2), chromosome_copy(2)};
  p[1][0] = node(2, 0, 1, {}, {0, 1});
  lineage_package arriving(p, 1);
  std::vector<int> lastnumber{8, 8};
  const auto settled = receiving.insert(arriving, 5, 1, lastnumber);
  ASSERT_EQ(settled.size(), 2u);
  ASSERT_EQ(settled[0].size(), 2u);
  EXPECT_EQ(settled[0][0].number, 6);
  EXPECT_EQ(settled[0][0].branchlength, 3);
  EXPECT_EQ(settled[0][1].number, 2);
  EXPECT_EQ(settled[0][1].branchlength, 5);
  EXPECT_TRUE(settled[1].empty());
  EXPECT_EQ(lastnumber, (std::vector<int>{9, 8}));
  const node& z = *receiving.chromosomes[1][0];
  EXPECT_EQ(z.number, 9);
  EXPECT_EQ(z.time, 5);
  EXPECT_EQ(z.deme, 1);
  EXPECT_EQ(z.branchlength, 0);
  EXPECT_EQ(z.children, (std::vector<int>{6, 2}));
  EXPECT_EQ(z.descendants, (std::vector<int>{1, 2}));
  EXPECT_EQ(receiving.numberoflineages, 1);
}

}  // namespace
}  // namespace tarnwick
