// The mutation step on hand-built trees: draw counts, copy order, the matrix
// and stepwise mutations, the boundary rule and the trace wording.
#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "core/error.h"
#include "genealogy/genealogy.h"
#include "hand_trees.h"
#include "mutation/messages.h"
#include "mutation/tree_mutations.h"
#include "trace_parse.h"

namespace tarnwick {

namespace {

using rows = std::vector<std::vector<double>>;
using test::inner;
using test::leaf;
using test::single_branch;
using test::with_trees;

// A mutation rate at which every generation mutates: the waiting time is 0
// unless the uniform variate lies within 1e-9 of 1.
constexpr double sure = 1.0 - 1e-9;

// Two sampled copies of deme 0, both `branch` below the root.
std::vector<node> cherry(int branch, int demes = 1) {
  std::vector<int> all(demes, 0);
  all[0] = 2;
  return {leaf(0, 0, demes, branch), leaf(1, 0, demes, branch), inner(2, branch, {0, 1}, all, 0)};
}

// The same tree at `loci` loci.
std::vector<std::vector<node>> repeated(const std::vector<node>& tree, int loci) {
  return std::vector<std::vector<node>>(loci, tree);
}

// K = 2 matrix in which each allele mutates with probability `rate`, with the
// stepwise row the parameter reader appends.
rows two_alleles(double rate0, double rate1) {
  return {{1.0 - rate0, rate0}, {rate1, 1.0 - rate1}, {0.0005, 0.0, 0.5}};
}

struct run_result {
  genotype_table genotypes;
  std::uint64_t draws;
  std::string trace;
};

run_result run(const std::vector<std::vector<node>>& trees, char model, const rows& params,
               std::uint32_t seed = 2024, std::vector<int> samplesizes = {1}) {
  genealogy g = with_trees(samplesizes, trees);
  std::ostringstream trace;
  g.trace = &trace;
  engine rng(seed);
  run_result r;
  r.genotypes = g.simulate_mutations(model, params, rng);
  r.draws = rng.outputs();
  r.trace = trace.str();
  return r;
}

// Every branch's cycles follow the cycle rule: increasing times, every cycle
// but the last applied before the end, the last one beyond the end (not
// applied) or exactly at it (applied).
void expect_cycle_rule(const std::vector<test::node_line>& lines, long long w) {
  for (const auto& line : lines) {
    ASSERT_FALSE(line.cycles.empty()) << "node " << line.node;
    long long previous = 0;
    for (std::size_t c = 0; c < line.cycles.size(); ++c) {
      const auto& cycle = line.cycles[c];
      EXPECT_GT(cycle.time, previous);
      previous = cycle.time;
      if (c + 1 < line.cycles.size()) {
        EXPECT_TRUE(cycle.applied);
        EXPECT_LT(cycle.time, w);
      }
    }
    const auto& last = line.cycles.back();
    EXPECT_TRUE((last.time > w && !last.applied) || (last.time == w && last.applied))
        << "node " << line.node << " last cycle at " << last.time;
  }
}

TEST(SimulateMutations, DrawCountsOfBranches) {
  struct draw_case {
    const char* name;
    std::vector<std::vector<node>> trees;
    char model;
    rows params;
    std::uint64_t draws;
  };
  const std::vector<draw_case> cases = {
      {"stepwise, branches of length 0", repeated(cherry(0), 3), 's', {{sure, 0.5, 0.5}}, 0},
      {"matrix, branches of length 0: only the ancestral alleles", repeated(cherry(0), 3), 'k',
       two_alleles(0.5, 0.5), 3},
      {"length 1 without a mutation: waiting time and u1",
       {single_branch(1)},
       'z',
       {{1e-6, 0.0}},
       2},
      {"mu = 0 draws nothing", {single_branch(1000)}, 's', {{0.0, 0.5, 0.5}}, 0},
      {"an allele that never mutates draws nothing (K = 1)",
       {single_branch(1000)},
       'k',
       {{1.0}, {0.0005, 0.0, 0.5}},
       1},
      {"alleles that never mutate draw nothing (K = 2)",
       {single_branch(1000)},
       'k',
       two_alleles(0.0, 0.0),
       1},
      {"single-step mutation each generation: time, u1, u2; none after t = w",
       {single_branch(3)},
       'z',
       {{sure, 0.0}},
       9},
      {"multi-step mutation each generation adds the step size",
       {single_branch(3)},
       's',
       {{sure, 1.0, 0.5}},
       12},
      {"matrix mutation each generation: time and u1",
       {single_branch(3)},
       'k',
       two_alleles(sure, sure),
       1 + 6},
  };
  for (const auto& c : cases) {
    const run_result r = run(c.trees, c.model, c.params);
    EXPECT_EQ(r.draws, c.draws) << c.name;
    // The trace draws nothing and changes nothing.
    genealogy quiet = with_trees({1}, c.trees);
    engine rng(2024);
    EXPECT_EQ(quiet.simulate_mutations(c.model, c.params, rng), r.genotypes) << c.name;
    EXPECT_EQ(rng.outputs(), c.draws) << c.name;
  }
}

// A plain replay of the cycle from the raw 32-bit outputs of the same seed:
// waiting time, u1, then u2 and a step size for a stepwise mutation; the
// matrix model's ancestral allele first and its column walk.
class replay {
 public:
  explicit replay(std::uint32_t seed) : rng_(seed) {}
  double uniform() { return rng_() * 0x1p-32; }
  long long geometric(double p) {
    return static_cast<long long>(std::floor(std::log(1.0 - uniform()) / std::log(1.0 - p)));
  }
  int smallint(int k) { return static_cast<int>(rng_() % static_cast<std::uint32_t>(k)) + 1; }

  long long branch(long long a, long long w, char model, const rows& params) {
    long long t = 0;
    for (;;) {
      const double m = 1.0 - (model == 'k' ? params[a - 1][a - 1] : 1.0 - params[0][0]);
      t += geometric(m) + 1;
      const double u1 = uniform();
      if (t > w) return a;
      if (model == 'k') {
        const double x = m * u1;
        double sum = 0.0;
        for (int b = 0; b < static_cast<int>(params[0].size()); ++b) {
          if (b == a - 1) continue;
          sum += params[a - 1][b];
          if (sum >= x) {
            a = b + 1;
            break;
          }
        }
      } else {
        const int d = uniform() > 0.5 ? 1 : -1;
        const double p = model == 's' ? 1.0 - (1.0 - params[0][2]) : 0.5;
        a += u1 < params[0][1] ? d * (geometric(p) + 1) : d;
      }
      if (t >= w) return a;
    }
  }

 private:
  engine rng_;
};

TEST(SimulateMutations, ReplaysTheDrawOrderFromRawOutputs) {
  const rows matrix = {{0.8, 0.15, 0.05}, {0.1, 0.7, 0.2}, {0.3, 0.3, 0.4}, {0.0005, 0.0, 0.5}};
  struct replay_case {
    char model;
    rows params;
  };
  const std::vector<replay_case> cases = {
      {'s', {{0.1, 0.5, 0.3}}}, {'z', {{0.2, 0.3}}}, {'k', matrix}};
  // A two-level tree: node 3 joins copies 0 and 1; the root joins 3 and 2.
  const std::vector<node> tree = {leaf(0, 0, 1, 7), leaf(1, 0, 1, 12), leaf(2, 0, 1, 30),
                                  inner(3, 12, {0, 1}, {2}, 18), inner(4, 30, {3, 2}, {3}, 0)};
  for (const auto& c : cases) {
    const run_result r = run(repeated(tree, 5), c.model, c.params, 424242);
    replay oracle(424242);
    genotype_table expected;
    for (int locus = 0; locus < 5; ++locus) {
      const int a0 = c.model == 'k' ? oracle.smallint(3) : 0;
      const int a3 = oracle.branch(a0, 18, c.model, c.params);
      const int a2 = oracle.branch(a0, 30, c.model, c.params);
      const int a1 = oracle.branch(a3, 12, c.model, c.params);
      const int a00 = oracle.branch(a3, 7, c.model, c.params);
      expected.push_back({{a2, a1, a00}});
    }
    EXPECT_EQ(r.genotypes, expected) << c.model;
  }
}

TEST(SimulateMutations, NeverMutatingAllelesKeepTheAncestralState) {
  const run_result stepwise = run(repeated(cherry(500), 4), 's', {{0.0, 0.5, 0.5}});
  for (const auto& locus : stepwise.genotypes)
    EXPECT_EQ(locus, (std::vector<std::vector<allele_state>>{{0, 0}}));
  // The matrix model's allele 2 never mutates, allele 1 always does: every
  // locus ends with allele 2 on both copies.
  const run_result matrix = run(repeated(cherry(500), 20), 'k', two_alleles(0.5, 0.0));
  for (const auto& locus : matrix.genotypes)
    EXPECT_EQ(locus, (std::vector<std::vector<allele_state>>{{2, 2}}));
}

// With a rate of 1e-9 about one waiting time in eight exceeds the range of
// int; such a mutation must still fall beyond a short branch.
TEST(SimulateMutations, TinyRateWaitsBeyondTheBranch) {
  const int loci = 500;
  const run_result r = run(repeated(single_branch(1000), loci), 'z', {{1e-9, 0.0}});
  EXPECT_EQ(r.draws, 2u * loci);
  for (const auto& locus : r.genotypes) EXPECT_EQ(locus[0], std::vector<allele_state>{0});
}

TEST(SimulateMutations, CopiesInDecreasingNodeIndexAndEmptyDemes) {
  // K = 5, allele a always mutates into a + 1 (5 into 1): a copy's allele
  // tells how many generations lie between it and the root.
  rows cycle(5, std::vector<double>(5, 0.0));
  for (int a = 0; a < 5; ++a) {
    cycle[a][(a + 1) % 5] = sure;
    cycle[a][a] = 1.0 - sure;
  }
  cycle.push_back({0.0005, 0.0, 0.5});
  auto after = [](int a0, int steps) { return (a0 - 1 + steps) % 5 + 1; };

  // Sample sizes {1, 0, 1}: copies 0, 1 in deme 0, copies 2, 3 in deme 2.
  const std::vector<node> star = {leaf(0, 0, 3, 0), leaf(1, 0, 3, 1), leaf(2, 2, 3, 2),
                                  leaf(3, 2, 3, 3), inner(4, 3, {0, 1, 2, 3}, {2, 0, 2}, 0)};
  // Node 4 joins copies 2 and 0 two generations below the root.
  const std::vector<node> nested = {leaf(0, 0, 3, 1),
                                    leaf(1, 0, 3, 3),
                                    leaf(2, 2, 3, 0),
                                    leaf(3, 2, 3, 4),
                                    inner(4, 1, {2, 0}, {1, 0, 1}, 2),
                                    inner(5, 3, {4, 1, 3}, {2, 0, 2}, 0)};
  const run_result r = run({star, nested}, 'k', cycle, 7, {1, 0, 1});
  const std::vector<int> a0 = test::parse_ancestral(r.trace);
  ASSERT_EQ(a0.size(), 2u);
  ASSERT_EQ(r.genotypes.size(), 2u);
  const genotype_table expected = {
      {{after(a0[0], 1), after(a0[0], 0)}, {}, {after(a0[0], 3), after(a0[0], 2)}},
      {{after(a0[1], 3), after(a0[1], 3)}, {}, {after(a0[1], 4), after(a0[1], 2)}}};
  EXPECT_EQ(r.genotypes, expected);
}

TEST(SimulateMutations, TwoAllelesFlipAtEveryMutation) {
  const int w = 40;
  const run_result r = run(repeated(single_branch(w), 200), 'k', two_alleles(0.05, 0.2), 99);
  const auto lines = test::parse_node_lines(r.trace);
  ASSERT_EQ(lines.size(), 200u);
  expect_cycle_rule(lines, w);
  int mutations = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    int a = lines[i].start;
    for (const auto& c : lines[i].cycles) {
      EXPECT_EQ(c.from, a);
      if (!c.applied) continue;
      EXPECT_EQ(c.to, 3 - a);
      a = c.to;
      ++mutations;
    }
    EXPECT_EQ(r.genotypes[i][0], std::vector<allele_state>{a});
  }
  EXPECT_GT(mutations, 200);
}

TEST(SimulateMutations, MatrixColumnsAreChosenByTheirRates) {
  // From allele 1: to 2 with 0.1 / 0.4, to 3 with 0.3 / 0.4.
  const rows matrix = {{0.6, 0.1, 0.3}, {0.25, 0.5, 0.25}, {0.25, 0.25, 0.5}, {0.0005, 0.0, 0.5}};
  const int w = 100;
  const run_result r = run(repeated(single_branch(w), 100), 'k', matrix, 5);
  const auto lines = test::parse_node_lines(r.trace);
  expect_cycle_rule(lines, w);
  int from1 = 0;
  int to3 = 0;
  for (const auto& line : lines)
    for (const auto& c : line.cycles) {
      if (!c.applied) continue;
      EXPECT_NE(c.to, c.from);
      EXPECT_GE(c.to, 1);
      EXPECT_LE(c.to, 3);
      if (c.from == 1) {
        ++from1;
        to3 += c.to == 3;
      }
    }
  ASSERT_GT(from1, 1000);
  const double share = static_cast<double>(to3) / from1;
  const double se = std::sqrt(0.75 * 0.25 / from1);
  EXPECT_NEAR(share, 0.75, 4 * se);
}

TEST(MatrixColumn, FirstColumnReachingTheDrawElseTheBoundaryRule) {
  struct column_case {
    std::vector<double> row;
    int alleles;
    int from;
    double x;
    int column;
    bool boundary;
  };
  const std::vector<column_case> cases = {
      {{0.6, 0.1, 0.3}, 3, 0, 0.05, 1, false},
      {{0.6, 0.1, 0.3}, 3, 0, 0.1, 1, false},  // the sum reaching x is enough
      {{0.6, 0.1, 0.3}, 3, 0, 0.11, 2, false},
      {{0.1, 0.6, 0.3}, 3, 1, 0.2, 2, false},  // the diagonal is skipped
      {{0.0, 0.0, 0.7, 0.3}, 4, 2, 0.1, 3, false},
      {{0.7, 0.0, 0.3, 0.0}, 4, 0, 0.0, 2, true},  // x = 0: first positive column
      {{0.6, 0.1, 0.3}, 3, 0, 0.0, 1, true},
      {{0.6, 0.1, 0.3, 0.0}, 4, 0, 0.5, 2, true},  // sum below x: last positive column
      {{0.0, 0.2, 0.0, 0.0}, 4, 0, 0.3, 1, true},
      // Only the first K columns count, however long the row.
      {{0.5, 0.2, 9.0}, 2, 0, 0.4, 1, true},
  };
  for (const auto& c : cases) {
    bool boundary = false;
    EXPECT_EQ(mutation::matrix_column(c.row, c.from, c.alleles, c.x, boundary), c.column)
        << "from " << c.from << " x " << c.x;
    EXPECT_EQ(boundary, c.boundary) << "from " << c.from << " x " << c.x;
  }
}

TEST(SimulateMutations, BoundaryMessageAndLastPositiveColumn) {
  // The diagonals leave m = 0.5 but the other entries add up to almost 0, so
  // every mutation hits the boundary: 1 -> 3, 2 -> 3, 3 -> 2.
  const double tiny = 1e-300;
  const rows matrix = {{0.5, tiny, tiny}, {tiny, 0.5, tiny}, {tiny, tiny, 0.5}, {0.0005, 0.0, 0.5}};
  std::ostringstream captured;
  std::streambuf* old = std::cerr.rdbuf(captured.rdbuf());
  const run_result r = run(repeated(single_branch(10), 30), 'k', matrix, 11);
  std::cerr.rdbuf(old);

  const auto lines = test::parse_node_lines(r.trace);
  std::size_t mutations = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    for (const auto& c : lines[i].cycles) {
      if (!c.applied) continue;
      ++mutations;
      EXPECT_EQ(c.to, c.from == 3 ? 2 : 3);
    }
    EXPECT_EQ(r.genotypes[i][0], std::vector<allele_state>{lines[i].end()});
  }
  ASSERT_GT(mutations, 0u);
  std::string expected;
  for (std::size_t m = 0; m < mutations; ++m)
    expected += std::string(mutation_messages::boundary()) + "\n";
  EXPECT_EQ(captured.str(), expected);
}

// A step probability of 1e-10 gives multi-step sizes beyond 2^31 most of the
// time, and a branch of 3e9 generations carries mutations beyond 2^31
// generations: states, sizes and the clock in 64 bits, the draws as ever.
TEST(SimulateMutations, StatesAndTimesBeyondTheIntRange) {
  constexpr long long int_range = 0x7fffffffLL;
  const int loci = 20;
  const rows huge_steps = {{sure, 1.0, 1e-10}};
  const run_result big = run(repeated(single_branch(1), loci), 's', huge_steps, 5);
  replay oracle(5);
  int beyond = 0;
  for (int i = 0; i < loci; ++i) {
    const long long expected = oracle.branch(0, 1, 's', huge_steps);
    EXPECT_EQ(big.genotypes[i][0][0], expected) << i;
    beyond += std::abs(expected) > int_range;
  }
  EXPECT_GT(beyond, loci / 2);

  const long long w = 3000000000LL;
  const rows slow = {{1e-9, 0.0}};
  const run_result along = run(repeated(single_branch(w), loci), 'z', slow, 6);
  const auto lines = test::parse_node_lines(along.trace);
  ASSERT_EQ(lines.size(), static_cast<std::size_t>(loci));
  expect_cycle_rule(lines, w);
  replay clock(6);
  int late = 0;
  for (int i = 0; i < loci; ++i) {
    EXPECT_EQ(along.genotypes[i][0][0], clock.branch(0, w, 'z', slow)) << i;
    EXPECT_EQ(along.genotypes[i][0][0], lines[i].end()) << i;
    for (const auto& cycle : lines[i].cycles) late += cycle.applied && cycle.time > int_range;
  }
  EXPECT_GT(late, 0);
}

TEST(SimulateMutations, SingleAndMultiStepSizes) {
  struct step_case {
    const char* name;
    char model;
    rows params;
    std::uint64_t draws_per_locus;
    bool multistep;
    double mean_size;  // E|step| = 1 / p for multi-step, 1 otherwise
    double size_variance;
  };
  const std::vector<step_case> cases = {
      {"multi-step probability 0: every step is +-1", 'z', {{sure, 0.0}}, 3, false, 1.0, 0.0},
      {"multi-step probability 1, p = 0.25", 's', {{sure, 1.0, 0.25}}, 4, true, 4.0, 12.0},
      {"other letters use p = 0.5 whatever the third value",
       'z',
       {{sure, 1.0, 0.25}},
       4,
       true,
       2.0,
       2.0},
  };
  const int loci = 400;
  for (const auto& c : cases) {
    const run_result r = run(repeated(single_branch(1), loci), c.model, c.params, 31);
    EXPECT_EQ(r.draws, c.draws_per_locus * loci) << c.name;
    const auto lines = test::parse_node_lines(r.trace);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(loci)) << c.name;
    double sizes = 0.0;
    int up = 0;
    int ones = 0;
    int negatives = 0;
    for (int i = 0; i < loci; ++i) {
      ASSERT_EQ(lines[i].cycles.size(), 1u) << c.name;
      const auto& cycle = lines[i].cycles[0];
      EXPECT_TRUE(cycle.applied);
      EXPECT_EQ(cycle.multistep, c.multistep) << c.name;
      const long long a = r.genotypes[i][0][0];
      EXPECT_EQ(a, cycle.to);
      EXPECT_EQ(a > 0 ? 1 : -1, cycle.direction) << c.name;  // the sign is the direction
      EXPECT_NE(a, 0);
      sizes += std::abs(a);
      up += a > 0;
      ones += std::abs(a) == 1;
      negatives += a < 0;
    }
    EXPECT_GT(negatives, 0) << c.name;  // stepwise states go negative
    EXPECT_NEAR(static_cast<double>(up) / loci, 0.5, 4 * std::sqrt(0.25 / loci)) << c.name;
    if (!c.multistep) {
      EXPECT_EQ(ones, loci) << c.name;
    } else {
      EXPECT_GT(ones, 0) << c.name;  // a multi-step size can still be 1
      EXPECT_LT(ones, loci) << c.name;
      EXPECT_NEAR(sizes / loci, c.mean_size, 4 * std::sqrt(c.size_variance / loci)) << c.name;
    }
  }
}

TEST(SimulateMutations, TraceWording) {
  const run_result quiet = run({cherry(0, 2)}, 's', {{0.3, 0.5, 0.75}}, 1, {1, 0});
  EXPECT_EQ(quiet.trace,
            "stepparameter: 0.25\n"
            "Simulation of genetic data for locus 0\n"
            "ancestral allele: 0\n"
            "node 1 starts with allele 0\n"
            "node 0 starts with allele 0\n"
            "sampled genotypes: deme 0: 0 0 deme 1: \n");

  const run_result step = run({single_branch(1)}, 'z', {{sure, 0.0}});
  EXPECT_TRUE(std::regex_search(
      step.trace,
      std::regex("\nnode 0 starts with allele 0 and mutates after time 1 from allele 0 "
                 "direction: (-?1) to allele (-?1)\nsampled genotypes: deme 0: -?1 \n$")))
      << step.trace;
  EXPECT_EQ(step.trace.find("stepparameter"), std::string::npos);

  const run_result multi = run({single_branch(1)}, 's', {{sure, 1.0, 0.5}});
  EXPECT_TRUE(std::regex_search(multi.trace,
                                std::regex("from allele 0 direction: (-?1) multi-step mutation! to "
                                           "allele -?[0-9]+\n")))
      << multi.trace;

  const run_result matrix = run({single_branch(2)}, 'k', two_alleles(0.5, 0.5), 3);
  EXPECT_TRUE(std::regex_match(
      matrix.trace,
      std::regex("Simulation of genetic data for locus 0\n"
                 "ancestral allele: [12]\n"
                 "node 0 starts with allele [12]"
                 "( and mutates after time [0-9]+ from allele [12]( to allele [12])?)+\n"
                 "sampled genotypes: deme 0: [12] \n")))
      << matrix.trace;
}

TEST(SimulateMutations, CallerErrorsAreInternalErrorsBeforeAnyDraw) {
  struct error_case {
    char model;
    rows params;
    const char* fragment;
  };
  const std::vector<error_case> cases = {
      {'z', {{-0.1, 0.0}}, "mutation rate -0.1 is outside [0, 1)"},
      {'s', {{1.0, 0.0, 0.5}}, "mutation rate 1 is outside [0, 1)"},
      {'s', {{0.5, 0.1, 0.0}}, "step probability 0 is outside (0, 1)"},
      {'s', {{0.5, 0.1, 1.0}}, "step probability 1 is outside (0, 1)"},
      {'s', {{0.5, 0.1}}, "parameter row of 3 values, got 2"},
      {'z', {}, "parameter row of 2 values, got 0"},
      {'k', {{}}, "no alleles"},
      {'k', {{0.5, 0.5}}, "needs 2 rows of 2 values"},
      {'k', {{0.5, 0.5}, {0.5}}, "needs 2 rows of 2 values"},
      {'k', {{1.2, -0.2}, {0.5, 0.5}, {0.1, 0.0, 0.5}}, "from allele 1 to allele 2 is negative"},
      {'k', {{0.5, 0.5}, {1.0, 0.0}, {0.1, 0.0, 0.5}}, "mutation probability 1 of allele 2"},
  };
  for (const auto& c : cases) {
    genealogy g = with_trees({1}, {single_branch(5)});
    engine rng(1);
    try {
      g.simulate_mutations(c.model, c.params, rng);
      ADD_FAILURE() << "no error for " << c.fragment;
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::internal) << c.fragment;
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << e.what();
    }
    EXPECT_EQ(rng.outputs(), 0u) << c.fragment;
  }

  // A tree whose node lists a child that does not lie below it.
  genealogy broken = with_trees({1}, {{leaf(0, 0, 1, 1), inner(1, 1, {1}, {1}, 0)}});
  engine rng(1);
  try {
    broken.simulate_mutations('z', {{0.5, 0.0}}, rng);
    ADD_FAILURE() << "no error for a bad child";
  } catch (const error& e) {
    EXPECT_NE(std::string(e.what()).find("node 1 of locus 0 lists child 1"), std::string::npos)
        << e.what();
  }
}

TEST(SimulateMutations, TableShapeWithoutSampledCopies) {
  // No nodes at a locus: the table still has its D lists, and the matrix
  // model still draws the locus's ancestral allele.
  const run_result r = run({{}, {}}, 'k', two_alleles(0.5, 0.5), 1, {0, 0, 0});
  EXPECT_EQ(r.genotypes, genotype_table(2, std::vector<std::vector<allele_state>>(3)));
  EXPECT_EQ(r.draws, 2u);
}

}  // namespace
}  // namespace tarnwick
