#include "stats/summaries.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core/error.h"
#include "core/nan.h"
#include "same_value.h"

namespace tarnwick {
namespace {

using testing::same_value;

const double nan = quiet_nan();
const double nan00 = zero_over_zero();

TEST(SummariesTest, VectormeanOfAList) {
  struct row {
    std::vector<double> values;
    bool skip;
    double mean;
  };
  const row cases[] = {
      {{1, nan, 3}, true, 2}, {{1, nan, 3}, false, nan}, {{}, true, nan00},
      {{}, false, nan00},     {{nan, nan}, true, nan00}, {{0.5, 1.5, -4}, false, -2.0 / 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.values) + (c.skip ? " skip" : ""));
    EXPECT_TRUE(same_value(vectormean(c.values, c.skip), c.mean));
  }
}

TEST(SummariesTest, RowSummariesOfATable) {
  struct row {
    const char* name;
    table rows;
    bool skip;
    double mean, variance, skewness;
  };
  const row cases[] = {
      // The empty row's mean is 0/0, its variance and skewness the quiet
      // NaN; with the skip flag all three are left out, without it each
      // propagates into the mean over rows.
      {"(1,2,3) and ()", {{1, 2, 3}, {}}, true, 2, 1, 0},
      {"(1,2,3) and () kept", {{1, 2, 3}, {}}, false, nan00, nan, nan},
      // The row's NaN is skipped, leaving no rows: 0/0.
      {"one value", {{5}}, true, 5, nan00, nan00},
      {"one value kept", {{5}}, false, 5, nan, nan},
      {"0 0 3", {{0, 0, 3}}, true, 1, 3, std::sqrt(3.0)},
      {"0 0 3 with a NaN skipped", {{0, nan, 0, 3}}, true, 1, 3, std::sqrt(3.0)},
      {"0 0 3 with a NaN kept", {{0, nan, 0, 3}}, false, nan, nan, nan},
      {"two rows", {{1, 2, 3}, {0, 0, 3}}, true, 1.5, 2, std::sqrt(3.0) / 2},
      {"no rows", {}, true, nan00, nan00, nan00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(same_value(vectormean(c.rows, c.skip), c.mean));
    EXPECT_TRUE(same_value(vectorvariance(c.rows, c.skip), c.variance));
    EXPECT_TRUE(same_value(vectorskewness(c.rows, c.skip), c.skewness));
  }
}

// A row of equal entries has no skewness: 0/0, also when its mean is not
// exact in binary (the moments would be rounding noise, G1 about +-2.449).
TEST(SummariesTest, SkewnessOfEqualEntriesIsZeroOverZero) {
  const table rows[] = {
      {{0.7, 0.7, 0.7}}, {{0.1, 0.1, 0.1}}, {{2, 2, 2, 2}}, {{0.7, nan, 0.7, 0.7}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r));
    const double g1 = vectorskewness(r, true);
    EXPECT_TRUE(std::isnan(g1));
    EXPECT_TRUE(std::signbit(g1));
  }
  // Too few entries is the quiet NaN, and a row of equal entries drops out
  // of the mean over rows.
  EXPECT_TRUE(same_value(vectorskewness({{0.7, 0.7}}, false), nan));
  EXPECT_TRUE(same_value(vectorskewness({{0, 0, 3}, {0.7, 0.7, 0.7}}, true), std::sqrt(3.0)));
  EXPECT_TRUE(same_value(vectorskewness({{0, 0, 3}, {0.7, 0.7, 0.7}}, false), nan00));
}

TEST(SummariesTest, Meanvariancematrix) {
  // Per number of loci, the values of cell (0, 0) and its {mean, mean + variance}.
  struct row {
    std::vector<double> values;
    double mean;
    double mean_plus_variance;
  };
  const row cases[] = {{{2, 4}, 3, 5}, {{7}, 7, nan}, {{}, nan00, nan}, {{1, 2, 3}, 2, 3}};
  for (const row& c : cases) {
    SCOPED_TRACE(c.values.size());
    // Two rows and three columns; cell (1, 2) holds the values plus 10.
    jsfs_table x(2, 3, c.values.size());
    for (std::size_t l = 0; l < c.values.size(); ++l) {
      x(0, 0, l) = c.values[l];
      x(1, 2, l) = c.values[l] + 10;
    }
    const std::vector<double> r = meanvariancematrix(x);
    ASSERT_EQ(r.size(), 12u);
    EXPECT_TRUE(same_value(r[0], c.mean));
    EXPECT_TRUE(same_value(r[10], c.mean + 10));
    for (std::size_t k : {std::size_t{1}, std::size_t{11}}) {
      if (std::isnan(c.mean_plus_variance))
        EXPECT_TRUE(std::isnan(r[k]));
      else
        EXPECT_TRUE(same_value(r[k], (k == 1 ? 0 : 10) + c.mean_plus_variance));
    }
    // The cells between hold zeros: mean 0 and variance 0 from two loci on.
    EXPECT_TRUE(same_value(r[2], c.values.empty() ? nan00 : 0.0));
  }
  EXPECT_TRUE(meanvariancematrix(jsfs_table{}).empty());
}

TEST(SummariesTest, Transpose) {
  EXPECT_EQ(transpose({{1, 2, 3}, {4, 5, 6}}), (table{{1, 4}, {2, 5}, {3, 6}}));
  // Later rows may be longer; their extra entries are left out.
  EXPECT_EQ(transpose({{1}, {2, 9}}), (table{{1, 2}}));
  EXPECT_EQ(transpose({{}, {1}}), table{});
  EXPECT_EQ(transpose({}), table{});
  EXPECT_THROW(transpose({{1, 2}, {3}}), error);
}

TEST(SummariesTest, LastGenerationOfAHistory) {
  const history_t history = {
      {{1000, 0, 0, 0}},
      {{1000, 50, 0, 100}, {0, 1, 50}},
  };
  const std::vector<int> capacities = {1000, 100, 100, 100};
  EXPECT_TRUE(same_value(finaldensity(history, capacities), 0.5));
  EXPECT_TRUE(same_value(prop_occupied(history), 2.0 / 3));
  const history_t source_only = {{{500}}};
  EXPECT_TRUE(same_value(finaldensity(source_only, {500}), nan00));
  EXPECT_TRUE(same_value(prop_occupied(source_only), nan00));
  EXPECT_THROW(prop_occupied({}), error);
}

TEST(SummariesTest, Natransformer) {
  EXPECT_EQ(natransformer(nan, 0), 0.0);
  EXPECT_EQ(natransformer(nan00, 0), 0.0);
  EXPECT_EQ(natransformer(0.25, 0), 0.25);
  EXPECT_EQ(natransformer(-3, 7), -3.0);
}

}  // namespace
}  // namespace tarnwick
