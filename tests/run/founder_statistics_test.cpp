// Founder statistics of traced genealogies: each sampled copy counts at its
// most recent entry into its own deme only, checked on a hand-made history
// in which a lineage re-enters its deme, and on random forward runs with
// migration among the colonised demes and into the source against a count
// over pairs of sampled copies.
#include <gtest/gtest.h>

#include <random>

#include "core/error.h"
#include "demography/metapopulation.h"
#include "genealogy/genealogy.h"
#include "run/analysis.h"
#include "tests/genealogy/verify.h"

namespace tarnwick {
namespace {

// The most recent entry of every sampled copy of a finished genealogy into
// its own deme, at locus l: the index of that entry's migration record, or
// -1 when the copy never entered its deme. entries[l] names beside each
// record the node whose lineage entered.
std::vector<int> most_recent_entries(const genealogy& g,
                                     const std::vector<std::vector<int>>& entries, std::size_t l) {
  const std::vector<node>& tree = g.trees[l];
  std::vector<int> parent(tree.size(), -1);
  for (const node& n : tree)
    for (int c : n.children) parent[static_cast<std::size_t>(c)] = n.number;
  std::size_t copies = 0;
  while (copies < tree.size() && tree[copies].children.empty()) ++copies;
  std::vector<int> latest(copies, -1);
  const auto& records = g.migrationrecords[l];
  for (std::size_t c = 0; c < copies; ++c)
    for (int x = static_cast<int>(c); x != -1; x = parent[static_cast<std::size_t>(x)])
      for (std::size_t r = 0; r < records.size(); ++r)
        if (entries[l][r] == x && records[r][1] == tree[c].deme &&
            (latest[c] == -1 || records[r][0] < records[static_cast<std::size_t>(latest[c])][0]))
          latest[c] = static_cast<int>(r);
  return latest;
}

// The founder probabilities of one chromosome counted over pairs of sampled
// copies: a pair of deme d shares a founder when both copies' most recent
// entries are the same record, and a founding event when they fall in the
// same generation. A locus without a record of d counts 1.
founder_probabilities pair_count(const genealogy& g, const std::vector<std::vector<int>>& entries,
                                 const std::vector<double>& pairs) {
  const std::size_t D = pairs.size();
  const double L = static_cast<double>(g.trees.size());
  founder_probabilities acc(static_cast<int>(D), 1);
  for (std::size_t l = 0; l < g.trees.size(); ++l) {
    const auto& records = g.migrationrecords[l];
    const std::vector<int> latest = most_recent_entries(g, entries, l);
    for (std::size_t d = 0; d < D; ++d) {
      bool recorded = false;
      for (const auto& r : records) recorded = recorded || r[1] == static_cast<int>(d);
      if (!recorded) {
        acc.samefounder[d][0] += 1 / L;
        acc.samefoundevent[d][0] += 1 / L;
        continue;
      }
      int founder = 0, event = 0;
      for (std::size_t i = 0; i < latest.size(); ++i)
        for (std::size_t j = i + 1; j < latest.size(); ++j) {
          const int deme_i = g.trees[l][i].deme, deme_j = g.trees[l][j].deme;
          if (deme_i != static_cast<int>(d) || deme_j != static_cast<int>(d) || latest[i] == -1 ||
              latest[j] == -1)
            continue;
          founder += latest[i] == latest[j];
          event += records[static_cast<std::size_t>(latest[i])][0] ==
                   records[static_cast<std::size_t>(latest[j])][0];
        }
      if (pairs[d] > 0) {
        acc.samefounder[d][0] += founder / (L * pairs[d]);
        acc.samefoundevent[d][0] += event / (L * pairs[d]);
      }
    }
  }
  return acc;
}

TEST(FounderStatistics, ALineageThatReentersItsDemeCountsAtItsMostRecentEntryOnly) {
  // Forwards: the source founds deme 1, deme 1 founds deme 2, deme 2 sends
  // migrants back into deme 1; every deme is made of the migrants it got,
  // so the path back of the copies sampled in deme 1 is fixed: into deme 1
  // from deme 2 at time 1, into deme 2 from deme 1 at time 2, into deme 1
  // from the source at time 3.
  const history_t history{{{1000, 0, 0}},
                          {{1000, 1000, 0}, {0, 1, 1000}},
                          {{1000, 1000, 1000}, {1, 2, 1000}},
                          {{1000, 1000, 1000}, {2, 1, 1000}}};
  const std::vector<int> sample{0, 1, 0};
  genealogy g(sample, 1, 'p');
  engine rng(11);
  g.build(history, {}, {}, rng);
  ASSERT_EQ(testing::verify(g, sample), "");
  // Among 1000 parents the two copies stay apart through the records.
  ASSERT_GT(g.trees[0].back().time, 3);
  // The two copies' entries at time 3 are their second into deme 1: they
  // carry no copy (the described record would carry 1 each).
  const std::vector<migration_record> expected{{1, 1, 1}, {1, 1, 1}, {2, 2, 0},
                                               {2, 2, 0}, {3, 1, 0}, {3, 1, 0}};
  EXPECT_EQ(g.migrationrecords[0], expected);

  // By hand, for deme 1's one pair: different immigrant copies, the same
  // generation (1). Deme 2 has records but no copy: 0. Deme 0 has none: 1.
  founder_probabilities acc(3, 1);
  add_founder_statistics(g.migrationrecords, 1, sample_pairs(sample), 0, acc);
  EXPECT_EQ(founder_columns(acc), (std::vector<double>{1, 1, 0, 1, 0, 0}));
  // The sums over every entry give this pair's founding event twice.
  const std::vector<std::vector<migration_record>> described{
      {{1, 1, 1}, {1, 1, 1}, {2, 2, 0}, {2, 2, 0}, {3, 1, 1}, {3, 1, 1}}};
  founder_probabilities sums(3, 1);
  add_founder_statistics(described, 1, sample_pairs(sample), 0, sums);
  EXPECT_EQ(sums.samefoundevent[1][0], 2);
}

struct random_run {
  history_t history;
  familysizes_t familysizes;
  std::vector<int> sample;
  std::vector<double> rates;
  char model;
};

// A short forward run of 3 or 4 demes in which every deme may send migrants
// to every other, the source included; false when it cannot be traced (no
// sample, or a model's binomial left its domain).
bool draw_run(std::mt19937& settings, engine& rng, random_run& out) {
  auto uniform = [&](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(settings);
  };
  auto between = [&](int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(settings);
  };
  const int D = between(3, 4);
  std::vector<int> capacities{between(50, 300)};
  for (int d = 1; d < D; ++d) capacities.push_back(between(15, 60));
  std::vector<std::vector<double>> migration(D, std::vector<double>(D, 0.0));
  for (int i = 0; i < D; ++i)
    for (int j = 0; j < D; ++j)
      if (i != j) migration[i][j] = uniform(0.05, 0.5);
  const double propagule = between(0, 1) ? uniform(0.05, 0.3) : between(2, 8);
  out.model = "pxgqtfh"[between(0, 6)];
  std::vector<int> initial(D, 0);
  initial[0] = capacities[0];
  try {
    metapopulation m(D, initial, capacities, uniform(0.3, 1.5), 0.0, 0.5, 0.1, uniform(0, 0.1),
                     migration, propagule, out.model);
    const int generations = between(5, 25);
    const bool multiple = between(0, 1);
    for (int t = 0; t < generations; ++t) m.next_gen(multiple, rng);
    out.history = m.history;
    out.familysizes = m.get_familysizes();
  } catch (const error&) {
    return false;
  }
  out.sample.clear();
  int sampled = 0;
  for (int size : out.history.back()[0]) {
    out.sample.push_back(std::min(between(0, 4), size));
    sampled += out.sample.back();
  }
  out.rates.assign(static_cast<std::size_t>(between(0, 3)), 0.0);
  for (double& r : out.rates) r = uniform(0, 0.5);
  return sampled > 0;
}

TEST(FounderStatistics, ProbabilitiesOfRandomRunsAgreeWithACountOverPairs) {
  std::mt19937 settings(2027);
  int traced = 0, reentries = 0, source_records = 0, described_above_one = 0;
  for (std::uint32_t seed = 1; traced < 150 && seed < 1000; ++seed) {
    engine rng(seed);
    random_run run;
    if (!draw_run(settings, rng, run)) continue;
    ++traced;
    const int L = static_cast<int>(run.rates.size()) + 1;
    genealogy g(run.sample, L, run.model);
    std::vector<std::vector<int>> entries(static_cast<std::size_t>(L));
    g.entry_nodes = &entries;
    g.build(run.history, run.rates, run.familysizes, rng);
    ASSERT_EQ(testing::verify(g, run.sample), "") << "seed " << seed;

    // Every record carries the copies whose most recent entry it is.
    for (std::size_t l = 0; l < g.trees.size(); ++l) {
      const auto& records = g.migrationrecords[l];
      ASSERT_EQ(entries[l].size(), records.size());
      const std::vector<int> latest = most_recent_entries(g, entries, l);
      for (std::size_t r = 0; r < records.size(); ++r) {
        const int counted = static_cast<int>(std::count(latest.begin(), latest.end(), r));
        ASSERT_EQ(records[r][2], counted) << "seed " << seed << " locus " << l << " record " << r;
        const node& entering = g.trees[l][static_cast<std::size_t>(entries[l][r])];
        reentries += records[r][2] < entering.descendants[static_cast<std::size_t>(records[r][1])];
        source_records += records[r][1] == 0;
      }
    }

    const std::vector<double> pairs = sample_pairs(run.sample);
    founder_probabilities acc(static_cast<int>(run.sample.size()), 1);
    add_founder_statistics(g.migrationrecords, L, pairs, 0, acc);
    const founder_probabilities expected = pair_count(g, entries, pairs);
    for (std::size_t d = 0; d < run.sample.size(); ++d) {
      for (const table* t : {&acc.samefounder, &acc.samefoundevent}) {
        EXPECT_GE((*t)[d][0], 0) << "seed " << seed << " deme " << d;
        EXPECT_LE((*t)[d][0], 1 + 1e-12) << "seed " << seed << " deme " << d;
      }
      EXPECT_NEAR(acc.samefounder[d][0], expected.samefounder[d][0], 1e-12) << "seed " << seed;
      EXPECT_NEAR(acc.samefoundevent[d][0], expected.samefoundevent[d][0], 1e-12)
          << "seed " << seed;
    }

    // The same records with every entry counting all copies below it.
    std::vector<std::vector<migration_record>> described = g.migrationrecords;
    for (std::size_t l = 0; l < described.size(); ++l)
      for (std::size_t r = 0; r < described[l].size(); ++r)
        described[l][r][2] = g.trees[l][static_cast<std::size_t>(entries[l][r])]
                                 .descendants[static_cast<std::size_t>(described[l][r][1])];
    founder_probabilities sums(static_cast<int>(run.sample.size()), 1);
    add_founder_statistics(described, L, pairs, 0, sums);
    for (std::size_t d = 0; d < run.sample.size(); ++d)
      described_above_one += sums.samefoundevent[d][0] > 1 + 1e-12;
  }
  EXPECT_EQ(traced, 150);
  // The runs hold what the mend is about: re-entries, records of the
  // source, and sums over every entry that leave [0, 1].
  EXPECT_GT(reentries, 0);
  EXPECT_GT(source_records, 0);
  EXPECT_GT(described_above_one, 0);
}

}  // namespace
}  // namespace tarnwick
