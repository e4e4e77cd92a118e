/*
 * Checks the allele histogram on small hand-computed samples and on one large sample evaluated
 * independently. The cases are built by make from value and count pairs, and entry order is mostly
 * checked through print, so a change of output format also breaks the merge, product and frequency
 * tests. Undefined results go through same_value, which tells NaNs apart by their sign.
 */
#include "stats/allelehist.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <utility>

#include "core/nan.h"
#include "same_value.h"

namespace tarnwick {
namespace {

using testing::same_value;

// Feeds the pairs to update in list order; the printed expectations below depend on that order
// reaching the entries.
allelehist make(const std::vector<std::pair<allele_state, double>>& counts) {
  allelehist h;
  for (const auto& [value, count] : counts) h.update(value, count);
  return h;
}

std::string print(const allelehist& h) {
  std::ostringstream out;
  out << h;
  return out.str();
}

TEST(AllelehistTest, StatisticsTable) {
  const double nan = quiet_nan();
  struct row {
    const char* name;
    std::vector<std::pair<allele_state, double>> counts;
    double numalleles, heterozygosity, variance, skewness, kurtosis;
  };
  // Variance divides by n - 1, so a single copy leaves it undefined; skewness needs three copies
  // and kurtosis four. For "0 0 3" the mean is 1, the squares sum to 1 + 1 + 4 = 6, and 6 / 2 = 3.
  const row cases[] = {
      {"empty", {}, nan, nan, nan, nan, nan},
      {"one copy", {{5, 1}}, 1, 0, nan, nan, nan},
      {"two different", {{1, 1}, {2, 1}}, 2, 1, 0.5, nan, nan},
      {"two equal", {{1, 2}}, 1, 0, 0, nan, nan},
      {"0 0 3", {{0, 2}, {3, 1}}, 2, 2.0 / 3, 3, std::sqrt(3.0), nan},
      {"three equal", {{7, 3}}, 1, 0, 0, 0, nan},
      {"four equal", {{-7, 4}}, 1, 0, 0, 0, 0},
      // m = 1.5, S2 = 5, S4 = 10.25: 11/6 * 10.25 - 15/24 * 25 = 19/6.
      {"0 1 2 3", {{0, 1}, {1, 1}, {2, 1}, {3, 1}}, 4, 1, 5.0 / 3, 0, 19.0 / 6},
      // Fractional counts are truncated: 1.9 counts as one copy.
      {"fractions", {{1, 1.9}, {2, 1.9}}, 2, 1, 0.5, nan, nan},
      {"fractions 0 0 3", {{0, 2.5}, {3, 1.2}}, 2, 2.0 / 3, 3, std::sqrt(3.0), nan},
      {"no whole copy", {{4, 0.5}}, 1, nan, nan, nan, nan},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const allelehist h = make(c.counts);
    EXPECT_TRUE(same_value(h.numalleles(), c.numalleles));
    EXPECT_TRUE(same_value(h.heterozygosity(), c.heterozygosity));
    EXPECT_TRUE(same_value(h.variance(), c.variance));
    EXPECT_TRUE(same_value(h.skewness(), c.skewness));
    EXPECT_TRUE(same_value(h.kurtosis(), c.kurtosis));
  }
}

TEST(AllelehistTest, MeanAndSum) {
  // The empty mean must be the 0/0 NaN, whereas the empty variance in the table above is the quiet
  // NaN.
  EXPECT_TRUE(same_value(allelehist().mean(), zero_over_zero()));
  EXPECT_TRUE(same_value(make({{0, 2}, {3, 1}}).mean(), 1.0));
  // 2.7 enters as two copies: (2 * -2 + 6) / 3 = 2/3.
  EXPECT_TRUE(same_value(make({{-2, 2.7}, {6, 1}}).mean(), 2.0 / 3));
  EXPECT_EQ(allelehist().sum(), 0);
  // The running total is truncated after every addition: 1.5 -> 1 -> 2.
  EXPECT_EQ(make({{1, 1.5}, {2, 1.5}}).sum(), 2);
  // 0.6 -> 0, then 0 + 0.6 -> 0, although the counts add up to 1.2.
  EXPECT_EQ(make({{1, 0.6}, {2, 0.6}}).sum(), 0);
  EXPECT_EQ(make({{1, 3}, {2, 4}}).sum(), 7);
}

// Against the estimator evaluated in long double from its definition; with
// 300 copies n(n-1)(n-2)(n-3) is about 7.9e9 and no longer fits in 32 bits.
TEST(AllelehistTest, KurtosisOfALargeSample) {
  const std::vector<std::pair<allele_state, double>> counts = {{0, 100}, {1, 150}, {5, 50}};
  // With n in long double, the products of four factors below are formed without integer overflow.
  long double n = 0, total = 0;
  for (const auto& [v, c] : counts) {
    n += c;
    total += v * c;
  }
  const long double m = total / n;
  long double s2 = 0, s4 = 0;
  for (const auto& [v, c] : counts) {
    const long double d = v - m;
    s2 += c * d * d;
    s4 += c * d * d * d * d;
  }
  const long double want = (n * n - 2 * n + 3) / ((n - 1) * (n - 2) * (n - 3)) * s4 -
                           (6 * n - 9) / (n * (n - 1) * (n - 2) * (n - 3)) * s2 * s2;
  EXPECT_TRUE(same_value(make(counts).kurtosis(), static_cast<double>(want), 1e-10));
  EXPECT_GT(make(counts).kurtosis(), 0.0);
}

TEST(AllelehistTest, UpdateKeepsOrderOfFirstAppearance) {
  allelehist h;
  h.update(4, 1);
  h.update(-1, 1);
  h.update(4, 1);
  ASSERT_EQ(h.entries.size(), 2u);
  EXPECT_EQ(h.entries[0].value, 4);
  EXPECT_EQ(h.entries[0].count, 2.0);
  EXPECT_EQ(h.entries[1].value, -1);
  EXPECT_EQ(h.entries[1].count, 1.0);
}

TEST(AllelehistTest, MergeListsTheRightOperandFirst) {
  const allelehist a = make({{1, 1}, {2, 1}});
  const allelehist b = make({{3, 1}, {2, 2}});
  // The right operand's entries keep their order and come first, followed by those found only on
  // the left; the shared value 2 gets 1 + 2 = 3.
  EXPECT_EQ(print(a + b), "3: 1x, 2: 3x, 1: 1x, \n");
  EXPECT_EQ(print(b + a), "1: 1x, 2: 3x, 3: 1x, \n");
  EXPECT_EQ(print(allelehist() + b), print(b));
  EXPECT_EQ(print(b + allelehist()), print(b));
}

TEST(AllelehistTest, ProductKeepsSharedValues) {
  const allelehist a = make({{1, 2}, {2, 3}});
  const allelehist b = make({{5, 1}, {2, 4}});
  // The counts multiply, 3 * 4 = 12; values 1 and 5 each occur in one operand only and drop out.
  EXPECT_EQ(print(a * b), "2: 12x, \n");
  EXPECT_EQ(print(a * allelehist()), "\n");
}

TEST(AllelehistTest, FrequenciesDivideByTheWholeCopies) {
  EXPECT_EQ(print(make({{1, 1}, {2, 3}}).frequencies()), "1: 0.25x, 2: 0.75x, \n");
  // n = 1 + 2 = 3 whole copies; the counts divided are the untruncated ones.
  EXPECT_EQ(print(make({{1, 1.5}, {2, 2}}).frequencies()), "1: 0.5x, 2: 0.666667x, \n");
  EXPECT_TRUE(allelehist().frequencies().entries.empty());
}

TEST(AllelehistTest, OutputForms) {
  std::ostringstream out;
  out << allele(5, 3);
  EXPECT_EQ(out.str(), "5: 3x");
  // The stored count is printed untruncated, and each histogram entry is followed by a comma and a
  // space, even the last.
  EXPECT_EQ(print(make({{-2, 1.5}})), "-2: 1.5x, \n");
  EXPECT_EQ(print(allelehist()), "\n");
}

}  // namespace
}  // namespace tarnwick
