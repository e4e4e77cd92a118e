// The counting engine must deliver exactly the variates of the plain
// generator, so wrapping it changes no result.
#include <gtest/gtest.h>

#include <boost/random/binomial_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/mersenne_twister.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <boost/random/uniform_smallint.hpp>
#include <cmath>

#include "core/engine.h"
#include "core/nan.h"

// Both generators start from one seed and are drawn from in step, so a variate that took a
// different number of outputs from one of them would shift the later draws and fail the
// comparisons.
TEST(Engine, SameVariatesAsThePlainGeneratorAndCountsOutputs) {
  tarnwick::engine counted(7u);
  boost::random::mt19937 plain(7u);
  for (int i = 0; i < 500; ++i) {
    // The mean runs from 0.5 to 39.5, which covers both of Boost's Poisson algorithms: inversion
    // below 10 and rejection from there on.
    boost::random::poisson_distribution<int, double> poisson(0.5 + i % 40);
    // (50 + 1) * 0.3 = 15.3 is not below 11, so this binomial is drawn by rejection and may take
    // several outputs.
    boost::random::binomial_distribution<int, double> binomial(50, 0.3);
    boost::random::gamma_distribution<double> gamma(2.0, 2.0);
    boost::random::geometric_distribution<int, double> geometric(0.3);
    boost::random::uniform_smallint<int> pick(1, 17);
    boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
    ASSERT_EQ(poisson(counted), poisson(plain));
    ASSERT_EQ(binomial(counted), binomial(plain));
    ASSERT_EQ(gamma(counted), gamma(plain));
    ASSERT_EQ(geometric(counted), geometric(plain));
    ASSERT_EQ(pick(counted), pick(plain));
    ASSERT_EQ(uniform(counted), uniform(plain));
  }
  // A new engine starts its count at zero; the three draws below take one output each, hence 3.
  tarnwick::engine fresh(1u);
  boost::random::geometric_distribution<int, double> geometric(0.5);
  boost::random::uniform_smallint<int> pick(0, 9);
  boost::random::uniform_real_distribution<double> uniform(0.0, 1.0);
  geometric(fresh);
  pick(fresh);
  uniform(fresh);
  EXPECT_EQ(fresh.outputs(), 3u);
}

// NaN compares unequal even to itself, so the sign bit is what tells the two values apart.
TEST(MissingValues, QuietNanAndZeroOverZeroDifferInSign) {
  EXPECT_TRUE(std::isnan(tarnwick::quiet_nan()));
  EXPECT_TRUE(std::isnan(tarnwick::zero_over_zero()));
  EXPECT_FALSE(std::signbit(tarnwick::quiet_nan()));
  EXPECT_TRUE(std::signbit(tarnwick::zero_over_zero()));
}
