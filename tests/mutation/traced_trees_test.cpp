// The mutation step and the expected spectrum on trees traced by
// genealogy::build: a history of the initial state only, so every lineage of
// the sample coalesces in the source deme after the records.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

#include "genealogy/genealogy.h"

namespace tarnwick {
namespace {

// A finished genealogy of `individuals` sampled from the source deme of size
// n0 (deme 1 empty), `loci` unlinked loci, offspring model 'p'.
genealogy source_sample(int n0, int individuals, int loci, engine& rng) {
  genealogy g({individuals, 0}, loci, 'p');
  const history_t history = {{{n0, 0}}};
  g.build(history, std::vector<double>(loci - 1, 0.5), familysizes_t(2), rng);
  return g;
}

// Unbiased gene diversity of one deme's copies.
double gene_diversity(const std::vector<allele_state>& copies) {
  std::map<allele_state, long long> counts;
  for (allele_state a : copies) ++counts[a];
  const double n = static_cast<double>(copies.size());
  double identical = 0.0;
  for (const auto& entry : counts)
    identical += static_cast<double>(entry.second * (entry.second - 1));
  return 1.0 - identical / (n * (n - 1.0));
}

// Single-step mutations in a Wright-Fisher source deme of N0 diploids: the
// expected gene diversity is 1 - 1 / sqrt(1 + 8 N0 mu).
TEST(TracedTrees, GeneDiversityMatchesTheStepwiseExpectation) {
  const int n0 = 1000;
  const double mu = 5e-4;
  const int individuals = 20;
  const int loci = 50;
  const int chromosomes = 40;
  engine rng(20240607);
  std::vector<double> diversities;
  for (int c = 0; c < chromosomes; ++c) {
    const genealogy g = source_sample(n0, individuals, loci, rng);
    const genotype_table table = g.simulate_mutations('s', {{mu, 0.0, 0.5}}, rng);
    ASSERT_EQ(table.size(), static_cast<std::size_t>(loci));
    for (const auto& locus : table) {
      ASSERT_EQ(locus[0].size(), static_cast<std::size_t>(2 * individuals));
      ASSERT_TRUE(locus[1].empty());
      diversities.push_back(gene_diversity(locus[0]));
    }
  }
  double mean = 0.0;
  for (double h : diversities) mean += h;
  mean /= static_cast<double>(diversities.size());
  double ss = 0.0;
  for (double h : diversities) ss += (h - mean) * (h - mean);
  const double se = std::sqrt(ss / (diversities.size() - 1.0) / diversities.size());
  const double expected = 1.0 - 1.0 / std::sqrt(1.0 + 8.0 * n0 * mu);
  RecordProperty("mean_gene_diversity", std::to_string(mean));
  RecordProperty("standard_error", std::to_string(se));
  EXPECT_NEAR(mean, expected, 3.0 * se) << "mean " << mean << " se " << se;
}

TEST(TracedTrees, SpectrumInvariants) {
  const int individuals = 6;
  const int loci = 20;
  const double mu = 0.001;
  engine rng(77);
  const genealogy g = source_sample(500, individuals, loci, rng);
  const jsfs_table e = g.expectedJSFS(mu, {individuals, 0});
  ASSERT_EQ(e.rows(), static_cast<std::size_t>(2 * individuals + 1));
  ASSERT_EQ(e.columns(), 1u);
  for (int l = 0; l < loci; ++l) {
    double total = 0.0;
    double leaves = 0.0;
    for (const node& n : g.trees[l]) {
      total += n.branchlength;
      if (n.children.empty()) leaves += n.branchlength;
    }
    double cells = 0.0;
    for (std::size_t a = 0; a < e.rows(); ++a) cells += e(a, 0, l);
    EXPECT_EQ(e(0, 0, l), 0.0);
    EXPECT_EQ(e(2 * individuals, 0, l), 0.0);
    EXPECT_NEAR(e(1, 0, l), leaves * mu, 1e-9 * leaves * mu);
    EXPECT_NEAR(cells, total * mu, 1e-9 * total * mu);
    EXPECT_GT(cells, 0.0);
  }
}

}  // namespace
}  // namespace tarnwick
