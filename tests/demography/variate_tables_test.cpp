// The table samplers against the Boost classes they stand for: the same
// variate for every output tried, in particular for the outputs at and around
// every step, where a wrong table would first show.
#include <gtest/gtest.h>

#include <boost/random/geometric_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <cstdint>
#include <vector>

#include "core/engine.h"
#include "demography/variate_tables.h"

namespace tarnwick {
namespace {

// Outputs to try: a spread over the whole range, the ends, and every output
// within `around` of each place where the Boost variate changes (found by a
// binary search on the Boost class itself).
template <class Distribution>
std::vector<std::uint32_t> outputs_to_try(const Distribution& boost, std::uint32_t around) {
  std::vector<std::uint32_t> xs = {0u, 1u, 0xffffffffu, 0xfffffffeu};
  engine spread(2024u);
  for (int i = 0; i < 200000; ++i) xs.push_back(spread());
  auto value = [&](std::uint32_t x) {
    replayed_output replay{x};
    return boost(replay);
  };
  // The changes below the largest output, searched from each change on.
  std::uint32_t low = 0;
  const int top = value(0xffffffffu);
  for (int v = value(0u); v < top && v < 200;) {
    std::uint32_t lo = low;
    std::uint32_t hi = 0xffffffffu;
    while (lo < hi) {
      const std::uint32_t mid = lo + (hi - lo) / 2;
      if (value(mid) > v)
        hi = mid;
      else
        lo = mid + 1;
    }
    for (std::uint32_t d = 0; d <= around; ++d) {
      if (lo >= d) xs.push_back(lo - d);
      if (lo <= 0xffffffffu - d) xs.push_back(lo + d);
    }
    low = lo;
    v = value(lo);
  }
  return xs;
}

template <class Table, class Distribution>
void expect_same_variates(const Table& table, const Distribution& boost, double parameter) {
  for (std::uint32_t x : outputs_to_try(boost, 64)) {
    replayed_output replay{x};
    ASSERT_EQ(table.at(x), boost(replay)) << "parameter " << parameter << ", output " << x;
  }
}

TEST(VariateTablesTest, GeometricTableGivesTheBoostVariate) {
  // The offspring model 'g', the source families, and the range of 'm'.
  for (double p : {1.0 - 2.0 / (2.0 + 1.0), 1.0 / 3.0, 0.3, 0.5, 0.75, 0.999}) {
    ASSERT_TRUE(geometric_table::covers(p)) << p;
    expect_same_variates(geometric_table(p), boost::random::geometric_distribution<int, double>(p),
                         p);
  }
  // Small p would need too many steps; such draws stay with Boost.
  EXPECT_FALSE(geometric_table::covers(0.01));
  EXPECT_FALSE(geometric_table::covers(0.0));
  EXPECT_FALSE(geometric_table::covers(1.0));
}

TEST(VariateTablesTest, PoissonTableGivesTheBoostVariate) {
  // 'e' has small means per encounter, 'q' and the source 2 and 4, 'h' and
  // 'i' up to 5 and beyond.
  for (double mean : {1e-300, 1e-6, 0.05, 0.25, 1.0, 2.0, 4.0, 5.0, 7.3, 9.999}) {
    ASSERT_TRUE(poisson_table::covers(mean)) << mean;
    expect_same_variates(poisson_table(mean), boost::random::poisson_distribution<int, double>(mean),
                         mean);
  }
  // Boost draws means of 10 and more by another method.
  EXPECT_FALSE(poisson_table::covers(10.0));
  EXPECT_FALSE(poisson_table::covers(0.0));
}

TEST(VariateTablesTest, OneOutputPerDraw) {
  engine by_table(7u);
  engine by_boost(7u);
  const poisson_table table(0.25);
  const boost::random::poisson_distribution<int, double> boost(0.25);
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(table(by_table), boost(by_boost));
  EXPECT_EQ(by_table.outputs(), 1000u);
  EXPECT_EQ(by_boost.outputs(), 1000u);
}

}  // namespace
}  // namespace tarnwick
