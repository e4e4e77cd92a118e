/*
 * Checks the fixation index, the moments pooled over demes and the haplotype counts, mostly
 * against tables of hand-computed values. The helper demes turns lists of allele states into one
 * histogram per deme for the first two groups, while the haplotype tests pass genotype tables
 * directly. Haplotype counts are also compared with a slow linear-search count on random tables.
 * NaN marks demes or pairs without a defined value, and inputs of mismatched shape must raise an
 * error.
 */
#include "stats/differentiation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "core/error.h"
#include "core/nan.h"
#include "same_value.h"

namespace tarnwick {
namespace {

using testing::same_value;

// One histogram per deme from the allele states of its copies.
std::vector<allelehist> demes(const std::vector<std::vector<allele_state>>& states) {
  // A deme without states keeps its empty histogram, so positions still line up with the sample
  // sizes.
  std::vector<allelehist> result(states.size());
  for (std::size_t d = 0; d < states.size(); ++d) {
    for (allele_state v : states[d]) result[d].update(v, 1);
  }
  return result;
}

TEST(DifferentiationTest, FSTTable) {
  const double nan = quiet_nan();
  struct row {
    const char* name;
    std::vector<std::vector<allele_state>> states;
    std::vector<int> samplesizes;
    double fst;
  };
  // FST is 1 - H_S / H_T. With one allele everywhere H_T is 0 and the ratio is undefined. With
  // only one samplable deme the pool is that deme, so H_S equals H_T and the result is 0 rather
  // than NaN.
  const row cases[] = {
      // H_i = 0, H_T = 1 - 2*6/28 = 4/7.
      {"monomorphic, no shared allele", {{1, 1, 1, 1}, {2, 2, 2, 2}}, {2, 2}, 1.0},
      // H_i = 1, H_T = 2/3: the pooled diversity is below the within-deme one.
      {"negative, unclamped", {{1, 2}, {1, 2}}, {1, 1}, -0.5},
      {"one allele everywhere", {{3, 3, 3, 3}, {3, 3}}, {2, 1}, nan},
      // Weights from the sample sizes, pairs of copies: H_S = 0.5*6 / (6 + 1) = 3/7,
      // H_T = 0.6, FST = 2/7.
      {"unequal samples", {{1, 1, 1, 2}, {2, 2}}, {2, 1}, 2.0 / 7},
      // The deme of sample size 0 does not enter, whatever its histogram holds.
      {"deme of size 0", {{1, 1, 1, 1}, {1, 2}, {2, 2, 2, 2}}, {2, 0, 2}, 1.0},
      {"only one deme samplable", {{1, 2, 1, 2}, {}}, {2, 0}, 0.0},
      {"nothing samplable", {{}, {}}, {0, 0}, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_value(FST(demes(c.states), c.samplesizes), c.fst));
  }
  // The pooled diversity of the first case is the 4/7 the fixation index rests on.
  const auto h = demes({{1, 1, 1, 1}, {2, 2, 2, 2}});
  EXPECT_TRUE(same_value((h[0] + h[1]).heterozygosity(), 4.0 / 7));
}

TEST(DifferentiationTest, PairwiseFSTFillsOnlyCellsBelowTheDiagonal) {
  // Demes 0 and 2 repeat the "unequal samples" pair of the table above, hence the 2/7 expected in
  // cell [2][0].
  const auto h = demes({{1, 1, 1, 2}, {}, {2, 2}, {1, 1, 1, 1}});
  const table cells = pairwise_FST(h, {2, 0, 1, 2});
  // The sizes are asserted, not just expected, because the loops below index the cells.
  ASSERT_EQ(cells.size(), 4u);
  const double nan = quiet_nan();
  // Deme 1 has sample size 0. [3][0]: H_T = 1 - 21/28 = 1/4 = H_S, so 0;
  // [3][2]: pooled {1: 4, 2: 2}, H_T = 8/15, H_S = 0.
  const table want = {
      {nan, nan, nan, nan},
      {nan, nan, nan, nan},
      {2.0 / 7, nan, nan, nan},
      {0.0, nan, 1.0, nan},
  };
  for (std::size_t i = 0; i < 4; ++i) {
    ASSERT_EQ(cells[i].size(), 4u);
    for (std::size_t j = 0; j < 4; ++j) {
      SCOPED_TRACE("cell " + std::to_string(i) + " " + std::to_string(j));
      EXPECT_TRUE(same_value(cells[i][j], want[i][j]));
    }
  }
  // A single deme still gives a 1 x 1 table, whose only cell lies on the diagonal and stays NaN.
  const table single = pairwise_FST(demes({{1, 2}}), {1});
  ASSERT_EQ(single.size(), 1u);
  ASSERT_EQ(single[0].size(), 1u);
  EXPECT_TRUE(same_value(single[0][0], nan));
  // A cell below the diagonal is NaN too when both demes hold the same single allele, because H_T
  // is 0.
  EXPECT_TRUE(same_value(pairwise_FST(demes({{4, 4}, {4, 4}}), {1, 1})[1][0], nan));
}

TEST(DifferentiationTest, PooledMoments) {
  const double nan = quiet_nan();
  struct row {
    const char* name;
    std::vector<std::vector<allele_state>> states;
    double variance, skewness, kurtosis;
  };
  // The moments are those of all copies put together, so an empty deme changes nothing. The
  // kurtosis of {3, 3} and {3} is undefined because the pool has three copies, one short of the
  // four it needs.
  const row cases[] = {
      // 1,1,1,1,2,2,2,2: S2 = 2, S4 = 0.5; 51/210 * 0.5 - 39/1680 * 4 = 1/35.
      {"two monomorphic demes", {{1, 1, 1, 1}, {2, 2, 2, 2}}, 2.0 / 7, 0, 1.0 / 35},
      {"one allele everywhere", {{3, 3}, {3}}, 0, 0, nan},
      {"0 0 3 over demes with an empty one", {{0}, {}, {0, 3}}, 3, std::sqrt(3.0), nan},
      {"no copies", {{}, {}}, nan, nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto h = demes(c.states);
    EXPECT_TRUE(same_value(totalvariance(h), c.variance));
    EXPECT_TRUE(same_value(totalskewness(h), c.skewness));
    EXPECT_TRUE(same_value(totalkurtosis(h), c.kurtosis));
  }
}

TEST(DifferentiationTest, HaplotypeCounts) {
  const double nan = quiet_nan();
  struct row {
    const char* name;
    // Indexed [locus][deme][copy]; copy k of a deme is the same copy at each locus, so its
    // haplotype is read down the loci.
    genotype_table genotypes;
    // One count per deme in deme order, then the count over all demes as the last element.
    std::vector<double> counts;
  };
  const row cases[] = {
      // Deme 0: (1,1) (1,2) (1,1); deme 1: (1,2) (3,3). (1,2) counts in both
      // demes and once overall.
      {"shared haplotype", {{{1, 1, 1}, {1, 3}}, {{1, 2, 1}, {2, 3}}}, {2, 2, 3}},
      // Equal at locus 0 but not at locus 1: two haplotypes.
      {"differ at the last locus", {{{5, 5}}, {{0, 1}}}, {2, 2}},
      {"one locus: distinct alleles", {{{4, 4, 2}, {2, 7, 7, 7}}}, {2, 2, 3}},
      {"deme without copies", {{{}, {1, 1}}, {{}, {2, 2}}}, {nan, 1, 1}},
      {"no copies at all", {{{}, {}}}, {nan, nan, nan}},
      {"no demes", {{}}, {nan}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<double> got = haplotypecounts(c.genotypes);
    ASSERT_EQ(got.size(), c.counts.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_value(got[i], c.counts[i]));
  }
}

// The plain count, the oracle of the sorted one: every copy
// compared with the distinct haplotypes met so far, overall and in its deme.
std::vector<double> plain_haplotypecounts(const genotype_table& genotypes) {
  using haplotype = std::vector<allele_state>;
  // Haplotypes are equal only if they agree at every locus, since whole vectors are compared.
  auto contains = [](const std::vector<haplotype>& list, const haplotype& h) {
    for (const auto& entry : list)
      if (entry == h) return true;
    return false;
  };
  std::vector<double> result;
  std::vector<haplotype> overall;
  // The number of demes and of copies is read from locus 0, so the table needs at least one locus,
  // and the other loci must have the same shape.
  for (std::size_t deme = 0; deme < genotypes[0].size(); ++deme) {
    const std::size_t copies = genotypes[0][deme].size();
    // An empty deme still pushes a value; without it the counts of later demes would move up one
    // place.
    if (copies == 0) {
      result.push_back(quiet_nan());
      continue;
    }
    std::vector<haplotype> in_deme;
    for (std::size_t k = 0; k < copies; ++k) {
      haplotype h;
      for (const auto& locus : genotypes) h.push_back(locus[deme][k]);
      // Each haplotype in in_deme is also in overall, so one that is new overall is new in the
      // deme and needs no second search. One already in overall may come from an earlier deme and
      // must still be looked up in in_deme.
      if (!contains(overall, h)) {
        overall.push_back(h);
        in_deme.push_back(h);
      } else if (!contains(in_deme, h)) {
        in_deme.push_back(h);
      }
    }
    result.push_back(static_cast<double>(in_deme.size()));
  }
  result.push_back(overall.empty() ? quiet_nan() : static_cast<double>(overall.size()));
  return result;
}

TEST(DifferentiationTest, HaplotypeCountsAgreeWithThePlainCount) {
  // The fixed seed makes failures repeatable. Values are taken by remainder from the raw
  // generator, whose sequence the standard fixes, so the tables do not depend on the library's
  // distributions.
  std::mt19937 rng(20240531u);
  for (int trial = 0; trial < 400; ++trial) {
    SCOPED_TRACE(trial);
    const std::size_t loci = 1 + rng() % 5;
    // Between 0 and 3 demes; with none, the result is just the overall NaN.
    const std::size_t demes = rng() % 4;
    // Few states (sometimes negative or large), so haplotypes repeat within
    // and across demes; some demes without copies.
    const allele_state states = 1 + static_cast<allele_state>(rng() % 4);
    // Every third trial shifts all states by -2^40, beyond the 32-bit range, so a comparison that
    // narrowed the states could show up.
    const allele_state offset = trial % 3 == 0 ? -(allele_state{1} << 40) : 0;
    // Copy numbers are drawn once per deme, before the loci are filled, so that all loci agree on
    // them as haplotypecounts requires.
    std::vector<std::size_t> copies(demes);
    for (auto& c : copies) c = rng() % 4 == 0 ? 0 : rng() % 40;
    genotype_table genotypes(loci, std::vector<std::vector<allele_state>>(demes));
    for (auto& locus : genotypes)
      for (std::size_t d = 0; d < demes; ++d)
        for (std::size_t k = 0; k < copies[d]; ++k)
          locus[d].push_back(offset + static_cast<allele_state>(rng() % states));
    const std::vector<double> expected = plain_haplotypecounts(genotypes);
    const std::vector<double> got = haplotypecounts(genotypes);
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_TRUE(same_value(got[i], expected[i])) << i;
  }
}

TEST(DifferentiationTest, MismatchedInputIsAnInternalError) {
  // Two demes but one sample size. The error is caught by hand because its status and message are
  // checked as well as its type.
  try {
    FST(demes({{1, 2}, {1}}), {1});
    FAIL() << "no error";
  } catch (const error& e) {
    EXPECT_EQ(e.status(), exit_status::internal);
    EXPECT_NE(std::string(e.what()).find("internal error: FST"), std::string::npos);
  }
  // A table without loci is an error, unlike the table above with one locus and no demes, which
  // gives a single NaN.
  EXPECT_THROW(haplotypecounts({}), error);
  // One deme with two copies at the first locus but one at the second, so the second copy has no
  // complete haplotype.
  EXPECT_THROW(haplotypecounts({{{1, 2}}, {{1}}}), error);
}

}  // namespace
}  // namespace tarnwick
