// Lineage packages: the sampled individual, recombination into parent
// packages (results and draw counts, the thresholds against the uniforms),
// the merge of two packages and the reuse of emptied lists.
#include "genealogy/lineage_package.h"

#include <gtest/gtest.h>

#include <boost/random/uniform_real_distribution.hpp>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "core/error.h"
#include "core/replayed_output.h"
#include "tests/genealogy/packages.h"

namespace tarnwick {
namespace {

using testing::package_of;

// Which parental copy (0 or 1) of which parent package holds the node at
// position `node` of locus s; -1 if none.
struct place {
  int package;
  int copy;
};
place where(const std::array<lineage_package, 2>& parents, int count, int node, int s) {
  for (int p = 0; p < count; ++p)
    for (int c = 0; c < 2; ++c)
      for (const lineage& l : parents[static_cast<std::size_t>(p)].chromosomes[static_cast<std::size_t>(c)])
        if (l.locus == s && l.node == node) return {p, c};
  return {-1, -1};
}

TEST(LineagePackage, SampledIndividual) {
  const lineage_package p(4, 3);
  EXPECT_EQ(p.numberoflineages, 6);
  for (int h = 0; h < 2; ++h) {
    ASSERT_EQ(p.chromosomes[h].size(), 3u);
    for (int s = 0; s < 3; ++s) {
      EXPECT_EQ(p.chromosomes[h][s].locus, s);
      EXPECT_EQ(p.chromosomes[h][s].node, 4 + h);
    }
  }
}

TEST(LineagePackage, ThresholdsAnswerAsTheUniformsDo) {
  const double tiny = std::numeric_limits<double>::denorm_min();
  const std::vector<double> rates{0.0,  1.0,  0.05, 0.5, std::nextafter(0.5, 0.0), 1e-300, tiny,
                                  0.3,  2.0,  -0.1, std::nan(""), 1.0 / 3.0, 0.999999999,
                                  std::ldexp(1.0, -32), std::ldexp(3.0, -33)};
  const recombination_map map(rates);
  ASSERT_EQ(map.loci(), rates.size() + 1);
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  for (std::size_t s = 0; s < map.loci(); ++s) {
    const double r = s == 0 ? 0.5 : rates[s - 1];
    // Outputs around the step of every rate and at both ends.
    std::vector<double> around{0.0, 4294967295.0};
    if (r > 0 && r < 1) around.push_back(std::floor(r * 4294967296.0));
    for (double centre : around)
      for (double d = -3; d <= 3; ++d) {
        const double v = centre + d;
        if (v < 0 || v > 4294967295.0) continue;
        replayed_output engine_x{static_cast<std::uint32_t>(v)};
        const bool expected = uniform(engine_x) < r;
        EXPECT_EQ(map.switches(s, engine_x.x), expected) << "rate " << r << " output " << v;
      }
  }
}

TEST(LineagePackage, RecombineWithRatesZeroAndOne) {
  // rate 0: the three loci of one copy stay together; rate 1: neighbours
  // always land on different parental copies.
  std::array<lineage_package, 2> parents;
  copy_pool pool;
  for (std::uint32_t seed = 1; seed <= 50; ++seed) {
    engine rng(seed);
    lineage_package p(0, 3);
    const auto before = rng.outputs();
    const int together = recombine(p, recombination_map({0.0, 0.0}), rng, pool, parents);
    EXPECT_EQ(rng.outputs() - before, 6u);
    ASSERT_EQ(together, 2);
    for (int number = 0; number < 2; ++number) {
      const place first = where(parents, together, number, 0);
      EXPECT_EQ(first.package, number);
      for (int s = 1; s < 3; ++s) EXPECT_EQ(where(parents, together, number, s).copy, first.copy);
    }
    EXPECT_EQ(parents[0].numberoflineages, 3);
    EXPECT_EQ(p.numberoflineages, 0);  // the lineages were moved out
    EXPECT_TRUE(p.chromosomes[0].empty() && p.chromosomes[1].empty());

    lineage_package q(0, 3);
    const int alternating = recombine(q, recombination_map({1.0, 1.0}), rng, pool, parents);
    ASSERT_EQ(alternating, 2);
    for (int number = 0; number < 2; ++number) {
      EXPECT_NE(where(parents, 2, number, 0).copy, where(parents, 2, number, 1).copy);
      EXPECT_EQ(where(parents, 2, number, 0).copy, where(parents, 2, number, 2).copy);
    }
  }
}

TEST(LineagePackage, RecombineFollowsTheUniformStream) {
  // Replaying the stream: copy h starts on parental copy 1 when its first
  // uniform is below 0.5 and switches where a uniform falls below the rate.
  const std::vector<double> rates{0.5, 0.2, 0.9};
  const recombination_map map(rates);
  std::array<lineage_package, 2> parents;
  copy_pool pool;
  int switches = 0;
  const int trials = 4000;
  for (int t = 0; t < trials; ++t) {
    engine rng(1000 + t);
    engine replay(1000 + t);
    boost::random::uniform_real_distribution<double> u(0.0, 1.0);
    lineage_package p(0, 4);
    const int count = recombine(p, map, rng, pool, parents);
    for (int h = 0; h < 2; ++h) {
      int copy = 0;
      for (int s = 0; s < 4; ++s) {
        const double v = u(replay);
        copy = s == 0 ? (v < 0.5 ? 1 : 0) : (v < rates[s - 1] ? 1 - copy : copy);
        EXPECT_EQ(where(parents, count, h, s).copy, copy);
        EXPECT_EQ(where(parents, count, h, s).package, h);
      }
    }
    switches += where(parents, count, 0, 0).copy != where(parents, count, 0, 1).copy;
  }
  // Rate 0.5: independent, within four standard errors.
  EXPECT_NEAR(switches / double(trials), 0.5, 4 * std::sqrt(0.25 / trials));
}

TEST(LineagePackage, RecombineDrawCountsAndSingleLineage) {
  const recombination_map map({0.3, 0.3});
  std::array<lineage_package, 2> parents;
  copy_pool pool;
  node_store nodes(3);
  // All lineages on copy 1: one parent package, still 2L draws.
  {
    engine rng(5);
    lineage_package p = package_of(nodes, {{1, 0, node(1, 0, 0, {}, {1})}, {1, 2, node(1, 0, 0, {}, {1})}});
    EXPECT_EQ(recombine(p, map, rng, pool, parents), 1);
    EXPECT_EQ(rng.outputs(), 6u);
    EXPECT_EQ(parents[0].numberoflineages, 2);
  }
  // One lineage: one draw, stays at its locus, on either copy with 1/2.
  int on_copy_1 = 0;
  const int trials = 4000;
  engine rng(6);
  for (int t = 0; t < trials; ++t) {
    lineage_package p = package_of(nodes, {{0, 1, node(8, 2, 0, {}, {1})}});
    const int position = p.chromosomes[0][0].node;
    const auto before = rng.outputs();
    ASSERT_EQ(recombine(p, map, rng, pool, parents), 1);
    ASSERT_EQ(rng.outputs() - before, 1u);
    const place at = where(parents, 1, position, 1);
    ASSERT_EQ(at.package, 0);
    on_copy_1 += at.copy;
    EXPECT_EQ(parents[0].numberoflineages, 1);
  }
  EXPECT_NEAR(on_copy_1 / double(trials), 0.5, 4 * std::sqrt(0.25 / trials));
}

// The split slot by slot, as first written, is the oracle of recombine: per
// copy two parental copies A and B, one uniform per locus, each lineage put
// on the side the gamete is on at its locus.
int plain_recombine(const lineage_package& p, const std::vector<double>& rates, engine& rng,
                    std::vector<lineage_package>& parents) {
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  parents.clear();
  if (p.numberoflineages <= 1) {
    lineage_package parent = p;
    if (uniform(rng) < 0.5) std::swap(parent.chromosomes[0], parent.chromosomes[1]);
    parents.push_back(parent);
    return 1;
  }
  const std::size_t loci = rates.size() + 1;
  for (const chromosome_copy& copy : p.chromosomes) {
    std::array<chromosome_copy, 2> sides;
    int side = 0;
    for (std::size_t s = 0; s < loci; ++s) {
      const double u = uniform(rng);
      side = s == 0 ? (u < 0.5 ? 1 : 0) : (u < rates[s - 1] ? 1 - side : side);
      for (const lineage l : copy)
        if (static_cast<std::size_t>(l.locus) == s)
          sides[static_cast<std::size_t>(side)].push_back(l);
    }
    if (!copy.empty()) parents.emplace_back(sides, static_cast<int>(copy.size()));
  }
  return static_cast<int>(parents.size());
}

TEST(LineagePackage, RecombineAgreesWithTheSlotBySlotSplit) {
  const double choices[] = {0.0, 0.02, 0.3, 0.5, 0.9, 1.0};
  std::mt19937 shape(404);
  std::array<lineage_package, 2> parents;
  copy_pool pool;  // shared over the trials, as in a walk
  std::vector<lineage_package> expected;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    // Every tenth chromosome longer than one word of sides (64 loci).
    const std::size_t loci = trial % 10 == 9 ? 60 + shape() % 100 : 1 + shape() % 12;
    std::vector<double> rates;
    for (std::size_t s = 1; s < loci; ++s) rates.push_back(choices[shape() % 6]);
    // Lineages at some loci of each copy, denser or sparser by trial.
    const unsigned density = 1 + shape() % 4;
    lineage_package p;
    for (auto& copy : p.chromosomes)
      for (std::size_t s = 0; s < loci; ++s)
        if (shape() % 4 < density) {
          copy.push_back({static_cast<int>(s), static_cast<int>(shape() % 1000)});
          ++p.numberoflineages;
        }
    if (p.numberoflineages == 0) continue;
    engine rng(7000 + trial);
    engine replay(7000 + trial);
    const int want = plain_recombine(p, rates, replay, expected);
    const int got = recombine(p, recombination_map(rates), rng, pool, parents);
    ASSERT_EQ(got, want);
    EXPECT_EQ(rng.outputs(), replay.outputs());
    for (int q = 0; q < got; ++q) {
      lineage_package& parent = parents[static_cast<std::size_t>(q)];
      const lineage_package& plain = expected[static_cast<std::size_t>(q)];
      EXPECT_EQ(parent.numberoflineages, plain.numberoflineages);
      for (std::size_t h = 0; h < 2; ++h) {
        const chromosome_copy& a = parent.chromosomes[h];
        const chromosome_copy& b = plain.chromosomes[h];
        ASSERT_EQ(a.size(), b.size()) << "parent " << q << " copy " << h;
        for (std::size_t i = 0; i < a.size(); ++i) {
          EXPECT_EQ(a[i].locus, b[i].locus);
          EXPECT_EQ(a[i].node, b[i].node);
        }
      }
      // Handed on, as the walk does, so that the lists circulate.
      for (chromosome_copy& copy : parent.chromosomes) pool.give(copy);
      parent.numberoflineages = 0;
    }
    EXPECT_EQ(p.numberoflineages, 0);
  }
}

TEST(LineagePackage, RecombineRejectsLineagesBeyondTheChromosome) {
  engine rng(1);
  std::array<lineage_package, 2> parents;
  copy_pool pool;
  lineage_package p(0, 3);
  try {
    recombine(p, recombination_map({0.1}), rng, pool, parents);
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::internal);
    EXPECT_NE(std::string(e.what()).find("beyond the 2 loci"), std::string::npos) << e.what();
  }
}

TEST(LineagePackage, RecombineRejectsListsOutOfOrder) {
  // Copy 1 of a package on 3 loci, each list broken in one way; copy 0 is
  // in order.
  struct bad_list {
    chromosome_copy copy;
    const char* says;
  };
  const bad_list cases[] = {
      {{{0, 1}, {2, 1}, {1, 1}}, "locus 1 out of order"},
      {{{1, 1}, {1, 1}, {2, 1}}, "locus 1 out of order"},
      {{{-1, 1}, {2, 1}}, "locus -1 out of order"},
      {{{0, 1}, {70, 1}, {2, 1}}, "locus 2 out of order"},
  };
  for (const bad_list& c : cases) {
    SCOPED_TRACE(c.says);
    engine rng(1);
    std::array<lineage_package, 2> parents;
    copy_pool pool;
    lineage_package p;
    p.chromosomes[0] = {{0, 0}, {2, 0}};
    p.chromosomes[1] = c.copy;
    p.numberoflineages = static_cast<int>(2 + c.copy.size());
    try {
      recombine(p, recombination_map({0.1, 0.1}), rng, pool, parents);
      FAIL() << "no error";
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::internal);
      EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
    }
  }
}

TEST(LineagePackage, InsertOrdinaryCoalescence) {
  // X (time 2) in the receiving package and Y (time 0) meet at time 5 in
  // deme 1; the lineage of copy 0 at locus 1 joins the receiving package.
  node_store nodes(2);
  lineage_package receiving = package_of(nodes, {{1, 0, node(6, 2, 0, {0, 3}, {1, 1})}});
  lineage_package arriving =
      package_of(nodes, {{1, 0, node(2, 0, 1, {}, {0, 1})}, {0, 1, node(4, 0, 1, {}, {0, 1})}});
  std::vector<int> lastnumber{8, 8};
  std::vector<int> lineagesperlocus{3, 3};
  copy_pool pool;
  std::ostringstream trace;
  insert(receiving, arriving, 5, 1, merge_state{nodes, lastnumber, lineagesperlocus, pool, &trace});
  EXPECT_EQ(trace.str(),
            "Some lineages at different loci are combined into one lineage package!\n"
            "coalescent event!\n");
  ASSERT_EQ(nodes[0].size(), 3u);
  EXPECT_EQ(nodes[0][0].branchlength, 3);  // X
  EXPECT_EQ(nodes[0][1].branchlength, 5);  // Y
  EXPECT_EQ(lastnumber, (std::vector<int>{9, 8}));
  EXPECT_EQ(lineagesperlocus, (std::vector<int>{2, 3}));
  const node* z = testing::node_at(nodes, receiving, 1, 0);
  ASSERT_NE(z, nullptr);
  EXPECT_EQ(z, &nodes[0][2]);
  EXPECT_EQ(z->number, 9);
  EXPECT_EQ(z->time, 5);
  EXPECT_EQ(z->deme, 1);
  EXPECT_EQ(z->branchlength, 0);
  EXPECT_EQ(z->children, (std::vector<int>{6, 2}));
  EXPECT_EQ(z->descendants, (std::vector<int>{1, 2}));
  ASSERT_NE(testing::node_at(nodes, receiving, 0, 1), nullptr);
  EXPECT_EQ(testing::node_at(nodes, receiving, 0, 1)->number, 4);
  EXPECT_EQ(receiving.numberoflineages, 2);
  EXPECT_EQ(arriving.numberoflineages, 0);
  EXPECT_TRUE(arriving.chromosomes[0].empty() && arriving.chromosomes[1].empty());
}

TEST(LineagePackage, EmptiedListsAreReused) {
  copy_pool pool;
  EXPECT_EQ(pool.take().capacity(), 0u);
  chromosome_copy used{{0, 1}, {3, 2}};
  const lineage* storage = used.data();
  pool.give(used);
  EXPECT_TRUE(used.empty());
  const chromosome_copy again = pool.take();
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(again.data(), storage);
}

}  // namespace
}  // namespace tarnwick
