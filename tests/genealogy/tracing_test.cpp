// Tracing the sample back through hand-made records: migration records,
// the coalescent after the records, draw counts, the statistical check in the
// source deme and every condition the walk cannot go on from.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/random/uniform_int_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <map>
#include <sstream>

#include "core/error.h"
#include "genealogy/genealogy.h"
#include "verify.h"

namespace tarnwick {
namespace {

// n records of a lone source deme of size n0 (and an empty deme 1).
history_t source_only(int records, int n0) { return history_t(static_cast<std::size_t>(records), {{n0, 0}}); }

TEST(Tracing, SingleRecordStartsTheCoalescentAtTimeZero) {
  std::ostringstream trace;
  genealogy g({1, 0}, 2, 'p', &trace);
  engine rng(3);
  g.build(source_only(1, 50), {0.5}, {}, rng);
  // Two lineages per locus: one geometric and two picks each, pair (0, 1).
  EXPECT_EQ(rng.outputs(), 6u);
  EXPECT_EQ(testing::verify(g, {1, 0}), "");
  for (const auto& tree : g.trees) {
    ASSERT_EQ(tree.size(), 3u);
    EXPECT_EQ(tree[2].children, (std::vector<int>{0, 1}));
    EXPECT_GE(tree[2].time, 1);
    EXPECT_EQ(tree[2].deme, 0);
  }
  const std::string text = trace.str();
  EXPECT_NE(text.find("number of pairs: 1\np: 0.99\nt= "), std::string::npos) << text;
  EXPECT_NE(text.find("l1: 0, l2: 1\n"), std::string::npos);
  EXPECT_EQ(text.find("t = "), std::string::npos);  // no tracing step
}

TEST(Tracing, EachLocusStartsAtTheEndOfTheRecords) {
  // Loci are independent after the records: with the same draws, locus 1
  // of a two-locus run gets the same tree as locus 0 of a fresh stream.
  genealogy two({1, 0}, 2, 'p');
  engine rng(8);
  two.build(source_only(1, 20), {0.0}, {}, rng);
  genealogy one({1, 0}, 1, 'p');
  engine first(8);
  one.build(source_only(1, 20), {}, {}, first);
  EXPECT_EQ(two.trees[0][2].time, one.trees[0][2].time);
  genealogy again({1, 0}, 1, 'p');
  again.build(source_only(1, 20), {}, {}, first);  // continues where locus 0 ended
  EXPECT_EQ(two.trees[1][2].time, again.trees[0][2].time);
}

TEST(Tracing, MigrantsLeaveMigrationRecords) {
  // Deme 1 holds two individuals in the last record, both immigrants from
  // the source; the sampled one came as a migrant at time 1.
  const history_t history{{{10, 0}}, {{10, 2}, {0, 1, 2}}};
  std::ostringstream trace;
  genealogy g({0, 1}, 3, 'p', &trace);
  engine rng(4);
  g.build(history, {0.1, 0.1}, {}, rng);
  EXPECT_EQ(testing::verify(g, {0, 1}), "");
  for (const auto& records : g.migrationrecords) {
    ASSERT_EQ(records.size(), 2u);  // one per copy
    for (const auto& r : records) EXPECT_EQ(r, (migration_record{1, 1, 1}));
  }
  const std::string text = trace.str();
  EXPECT_NE(text.find("t = 1 maximum number of lineages: 2\n"
                      "migration: \n"
                      "deme 0: 0 0 10 / \n"
                      "deme 1: 1 1 0 / 0 1 2 / \n"
                      "lineages in deme 0:\n"
                      "lineages in deme 1:\n"
                      "number left: 2, individual chosen: "),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(", cum: 0 2 , send lineage to deme 0, (migration event) \n"
                      "10 individuals available in the source\n"
                      "lineage splits into 2\npick individual "),
            std::string::npos)
      << text;
}

TEST(Tracing, ResidentsLeaveNoRecordAndTheWalkStopsWhenAllLociAreDown) {
  // One family of 4 in deme 1 under 't' founded by a pair long ago: the
  // two sampled siblings may coalesce in the recorded part.
  history_t history{{{6, 0}}, {{6, 2}, {0, 1, 2}}};
  for (int t = 0; t < 30; ++t) history.push_back({{6, 2}});
  familysizes_t families(2);
  families[1].push_back({});
  for (int t = 0; t < 30; ++t) families[1].push_back({2});
  for (std::uint32_t seed = 1; seed <= 30; ++seed) {
    genealogy g({0, 2}, 2, 't');
    engine rng(seed);
    g.build(history, {0.5}, families, rng);
    ASSERT_EQ(testing::verify(g, {0, 2}), "") << seed;
    for (const auto& records : g.migrationrecords)
      for (const auto& r : records) EXPECT_EQ(r[0], 31);  // only at the founding
  }
}

TEST(Tracing, MeanTimeToTheCommonAncestorInTheSource) {
  // Two copies of one individual in a source of N0 = 50 under 'p': the
  // chance to meet is 1/(2 N0) per generation in the records (same parent,
  // same copy) and after them, so the mean time is 2 N0 = 100. With 60
  // records most pairs go on past the records; with 1 all do.
  for (int records : {1, 60, 400}) {
    engine rng(2024);
    const int trials = 3000;
    double sum = 0.0;
    double squares = 0.0;
    for (int t = 0; t < trials; ++t) {
      genealogy g({1, 0}, 1, 'p');
      g.build(source_only(records, 50), {}, {}, rng);
      ASSERT_EQ(g.trees[0].size(), 3u);
      const double time = g.trees[0][2].time;
      sum += time;
      squares += time * time;
    }
    const double mean = sum / trials;
    const double se = std::sqrt((squares / trials - mean * mean) / trials);
    EXPECT_NEAR(mean, 100.0, 4 * se) << records << " records, se " << se;
  }
}

TEST(Tracing, HugeSourcesGiveTimesBeyondTheIntRange) {
  // No generation recorded, so the whole tree comes from the coalescent in
  // the source: with 2 N = 4e9 the expected time to the common ancestor of
  // ten copies is about 7e9 generations. 2 N, the times and the branch
  // lengths must not wrap (verify checks that each branch spans the times of
  // its two ends).
  for (const int n0 : {1000000000, 2000000000}) {
    genealogy g({5, 0}, 1, 'p');
    engine rng(11);
    g.build(source_only(1, n0), {}, {}, rng);
    EXPECT_EQ(testing::verify(g, {5, 0}), "") << n0;
    const std::vector<node>& tree = g.trees[0];
    EXPECT_GT(tree.back().time, std::int64_t{1} << 31) << n0;
  }
}

TEST(Tracing, MoreLineagesThanTheWaitingTimeServesTakeGenerationSteps) {
  // 4 copies in a source of 2: 6 pairs give 1 - 6/4 < 0, no waiting time;
  // each lineage draws its parent among 2 N / phi = 4 copies instead.
  std::ostringstream trace;
  genealogy g({2, 0}, 1, 'p', &trace);
  engine rng(5);
  g.build(source_only(1, 2), {}, {}, rng);
  EXPECT_EQ(testing::verify(g, {2, 0}), "");
  const std::string text = trace.str();
  EXPECT_NE(text.find("number of pairs: 6\np: -0.5\ngeneration step: 4 lineages draw their "
                      "parents among 4 gene copies\nt= 1\n"),
            std::string::npos)
      << text;

  // 200 copies in a source of 50 under 'g' (phi 3: 33 parent copies): the
  // first generations join many lineages at once, several ancestors a
  // generation, until few enough remain for the waiting time.
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    std::ostringstream big_trace;
    genealogy big({100, 0}, 2, 'g', &big_trace);
    engine big_rng(seed);
    big.build(source_only(1, 50), {0.5}, {}, big_rng);
    EXPECT_EQ(testing::verify(big, {100, 0}), "") << seed;
    for (const auto& tree : big.trees) {
      // Every lineage of the first step has drawn a parent among 33: at
      // most 33 ancestors are left at time 1, each with two or more children.
      std::size_t at_one = 0, wide = 0;
      for (const node& n : tree) {
        at_one += n.time == 1;
        wide += n.children.size() > 2;
      }
      EXPECT_GE(at_one, 1u);
      EXPECT_LE(at_one, 33u);
      EXPECT_GE(wide, 1u);
    }
    const std::string steps = big_trace.str();
    EXPECT_NE(steps.find("generation step: 200 lineages draw their parents among 33 gene copies\n"
                         "t= 1\njoined: "),
              std::string::npos);
    // A generation step exactly while C(m, 2) * 3 >= 100, else the waiting
    // time: the line after "p: " tells which.
    std::istringstream lines(steps);
    std::string line, p_line, next;
    int waits = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("number of pairs: ", 0) != 0) continue;
      const long long pairs = std::stoll(line.substr(17));
      std::getline(lines, p_line);
      std::getline(lines, next);
      const bool generation = next.rfind("generation step: ", 0) == 0;
      EXPECT_EQ(generation, pairs * 3 >= 100) << line << " / " << next;
      waits += !generation;
    }
    EXPECT_GE(waits, 2);  // at least the last pair of each locus
  }
}

// The generation form against a plain re-enactment of its rule on the same
// stream: every lineage draws a parent among C copies, those that drew the
// same copy join in one node a generation up, the single ones keep their
// order and the new ancestors follow in the order of their first member.
// One record of a lone source draws nothing before the coalescent, so the
// copies of the stream are the draws of the steps. Every node the steps
// make must stand in the tree with its time and its leaves.
TEST(Tracing, GenerationStepsJoinEveryLineageThatSharesAParentCopy) {
  struct example {
    int individuals, n0;
    char model;
    long long copies;  // floor(2 N0 / phi), at least 1
  };
  const example cases[] = {{60, 10, 'p', 20}, {100, 50, 'g', 33}, {3, 1, 'g', 1}};
  for (const example& c : cases) {
    for (const std::uint32_t seed : {1u, 2u}) {
      genealogy g({c.individuals, 0}, 1, c.model);
      engine rng(seed);
      g.build(source_only(1, c.n0), {}, {}, rng);
      ASSERT_EQ(testing::verify(g, {c.individuals, 0}), "");
      const std::vector<node>& tree = g.trees[0];
      std::vector<std::vector<int>> leaves(tree.size());
      for (const node& n : tree) {
        if (n.children.empty()) leaves[n.number] = {n.number};
        for (int child : n.children)
          leaves[n.number].insert(leaves[n.number].end(), leaves[child].begin(),
                                  leaves[child].end());
        std::sort(leaves[n.number].begin(), leaves[n.number].end());
      }
      std::map<std::vector<int>, long long> made;  // leaves -> time
      for (const node& n : tree) made[leaves[n.number]] = n.time;

      engine same(seed);
      std::vector<std::vector<int>> pool;
      for (int i = 0; i < 2 * c.individuals; ++i) pool.push_back({i});
      const double phi = c.model == 'g' ? 3.0 : 1.0;
      long long t = 0;
      int steps = 0, joins = 0;
      while (pool.size() >= 2 &&
             static_cast<double>(pool.size() * (pool.size() - 1) / 2) * phi >= 2.0 * c.n0) {
        ++t;
        ++steps;
        boost::random::uniform_int_distribution<long long> parent(0, c.copies - 1);
        std::vector<long long> drawn;
        for (std::size_t i = 0; i < pool.size(); ++i) drawn.push_back(parent(same));
        std::vector<std::vector<int>> single, ancestors;
        std::vector<bool> done(pool.size(), false);
        for (std::size_t i = 0; i < pool.size(); ++i) {
          if (done[i]) continue;
          std::vector<int> members = pool[i];
          int count = 1;
          for (std::size_t k = i + 1; k < pool.size(); ++k)
            if (drawn[k] == drawn[i]) {
              members.insert(members.end(), pool[k].begin(), pool[k].end());
              done[k] = true;
              ++count;
            }
          std::sort(members.begin(), members.end());
          (count >= 2 ? ancestors : single).push_back(members);
        }
        for (const std::vector<int>& a : ancestors) {
          const auto found = made.find(a);
          ASSERT_NE(found, made.end())
              << "model " << c.model << ", seed " << seed << ", step " << t;
          EXPECT_EQ(found->second, t) << "model " << c.model << ", seed " << seed;
        }
        joins += static_cast<int>(ancestors.size());
        pool = single;
        pool.insert(pool.end(), ancestors.begin(), ancestors.end());
      }
      EXPECT_GE(steps, 1) << c.model;
      EXPECT_GE(joins, c.copies == 1 ? 1 : 5) << c.model;
      if (c.copies == 1) {  // a single parent copy: all six join at once
        EXPECT_EQ(tree.back().time, 1);
        EXPECT_EQ(tree.back().children.size(), 6u);
      }
    }
  }
}

// The factor phi of every offspring model after the records: with m lineages
// in a source of N0 the waiting time W to the next coalescence is geometric
// with mean 2 N0 / (C(m, 2) phi), so X = C(m, 2) W / (2 N0) has mean 1/phi
// exactly and a standard deviation of about 1/phi. 40 copies at 25 loci in 20
// genealogies give 19,500 intervals per letter, a relative standard error of
// 0.72 %: a factor 5 % off (either way) moves the estimate by about 7 of its
// standard errors and passes the bound of 4 with probability about 0.0014.
TEST(Tracing, FactorAfterTheRecordsOfEveryModel) {
  const struct {
    char model;
    double phi;
  } table[] = {{'b', 0.75}, {'c', 0.75}, {'d', 1.75}, {'e', 1.0}, {'f', 0.55},
               {'g', 3.0},  {'h', 2.0},  {'i', 2.0},  {'m', 2.0}, {'n', 3.0},
               {'p', 1.0},  {'q', 2.0},  {'t', 1.5},  {'x', 1.0}};
  const int n0 = 20000, individuals = 20, loci = 25, genealogies = 20;
  const int copies = 2 * individuals;
  for (const auto& row : table) {
    engine rng(900u + static_cast<unsigned>(row.model));
    double sum = 0.0, squares = 0.0;
    long count = 0;
    for (int k = 0; k < genealogies; ++k) {
      genealogy g({individuals, 0}, loci, row.model);
      g.build(source_only(1, n0), std::vector<double>(loci - 1, 0.5), {}, rng);
      for (const auto& tree : g.trees) {
        ASSERT_EQ(tree.size(), static_cast<std::size_t>(2 * copies - 1));
        long long before = 0;
        for (int i = 0; i < copies - 1; ++i) {
          const int m = copies - i;  // lineages during the interval
          const long long time = tree[static_cast<std::size_t>(copies + i)].time;
          const double x = m * (m - 1) / 2.0 * (time - before) / (2.0 * n0);
          before = time;
          sum += x;
          squares += x * x;
          ++count;
        }
      }
    }
    const double mean = sum / count;
    const double se = std::sqrt((squares / count - mean * mean) / count);
    EXPECT_NEAR(mean * row.phi, 1.0, 4 * se * row.phi)
        << "model " << row.model << ": phi estimated " << 1 / mean << ", table " << row.phi;
  }
}

TEST(Tracing, SameSeedSameTrees) {
  const history_t history{{{100, 0}}, {{100, 3}, {0, 1, 3}}, {{100, 4}, {0, 1, 1}}, {{100, 5}}};
  const familysizes_t families{{}, {{}, {3}, {5}}};
  std::string printed[2];
  for (std::string& out : printed) {
    std::ostringstream text;
    genealogy g({2, 2}, 3, 'g', &text);
    engine rng(77);
    g.build(history, {0.2, 0.0}, families, rng);
    g.print(text);
    ASSERT_EQ(testing::verify(g, {2, 2}), "");
    out = text.str();
  }
  EXPECT_EQ(printed[0], printed[1]);
}

TEST(Tracing, ConditionsTheWalkCannotGoOnFrom) {
  struct example {
    const char* what;
    std::vector<int> sample;
    int loci;
    char model;
    history_t history;
    std::vector<double> rates;
    familysizes_t families;
    int status;
    const char* fragment;
  };
  const std::vector<example> cases{
      {"rates", {1, 0}, 3, 'p', source_only(3, 10), {0.1}, {}, exit_status::usage,
       "1 recombination rates given for a chromosome of 3 loci, which needs 2"},
      {"empty sample", {0, 0}, 1, 'p', source_only(3, 10), {}, {}, exit_status::usage,
       "the sample holds no individual"},
      {"letter", {1, 0}, 1, 'z', source_only(3, 10), {}, {}, exit_status::usage,
       "offspring model 'z' is not one of"},
      {"no records", {1, 0}, 1, 'p', {}, {}, {}, exit_status::usage, "the records hold no generation"},
      {"sizes", {1, 0}, 1, 'p', {{{10}}}, {}, {}, exit_status::usage,
       "record 0 has 1 deme sizes, but the sample has 2 demes"},
      {"event", {1, 0}, 1, 'p', {{{10, 0}}, {{10, 1}, {0, 2, 1}}}, {}, {}, exit_status::usage,
       "record 1: migration event 0 is not"},
      {"packages", {3, 0}, 1, 'p', source_only(3, 2), {}, {}, exit_status::stopped,
       "step 1: deme 0 holds 3 lineage packages but only 2 individuals"},
      {"absent families", {1, 1}, 1, 'g', {{{10, 0}}, {{10, 4}, {0, 1, 4}}, {{10, 4}}}, {}, {},
       exit_status::usage, "needs the recorded families of deme 1 in generation 2"},
      {"outnumbered", {0, 3}, 1, 'b', {{{10, 2}}, {{10, 3}}}, {}, {{}, {{1}}}, exit_status::stopped,
       "step 1: 3 lineage packages were born in deme 1, but its families hold only 1"},
      {"outside", {0, 1}, 1, 'p', {{{10, 5}}}, {}, {}, exit_status::usage,
       "after the records 1 lineage packages sit in deme 1"},
  };
  for (const example& c : cases) {
    genealogy g(c.sample, c.loci, c.model);
    engine rng(1);
    try {
      g.build(c.history, c.rates, c.families, rng);
      ADD_FAILURE() << "no error: " << c.what;
    } catch (const error& e) {
      EXPECT_EQ(e.status(), c.status) << c.what;
      EXPECT_NE(std::string(e.what()).find(c.fragment), std::string::npos) << c.what << ": " << e.what();
    }
  }
}

}  // namespace
}  // namespace tarnwick
