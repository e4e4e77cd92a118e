// Growth factor and the fourteen offspring models: family-list shapes, draw
// counts, first two moments of the new size, and the stops for parameters
// outside a distribution's domain.
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <climits>
#include <cmath>
#include <functional>
#include <numeric>
#include <string>

#include "core/error.h"
#include "demes.h"
#include "demography/deme.h"

namespace tarnwick {
namespace {

using testing::deme_setup;
using testing::with_model;

const std::string all_models = "xpgqteifbcdhnm";

// Number of breeding units of the models that make a fixed share of N.
int fixed_units(char model, double n) {
  switch (model) {
    case 'f':
    case 'b':
      return static_cast<int>(std::floor(n * 0.5));
    case 'c':
    case 'm':
      return 2 * static_cast<int>(std::floor(n * 0.25));
    case 'd':
    case 'h':
    case 'n':
      return static_cast<int>(std::floor(n * 0.25));
    default:
      return -1;
  }
}

TEST(GrowthFactorTest, Values) {
  struct row {
    double n, k, g, a, b, lambda;
  };
  // Values of the formula in the order it is written, computed apart.
  const row cases[] = {
      {50, 100, 0.5, 0.1, 0.2, 1.1535649948951077},
      {10, 100, 2, 0, 0, 6.0496474644129465},
      {30, 100, 1.5, 0.5, 0.1, 0.5915553643668152},   // below the Allee threshold
      {150, 100, 0.8, 0.2, 0.3, 0.7490954336047507},  // above capacity
      // At capacity the growth factor is exactly 1 for any a and any b but -1.
      {100, 100, 0.5, 0.1, 0.2, 1},
      {7, 7, 3, -0.5, 0, 1},
      {50, 50, 2, 0.9, 5, 1},
      {1, 1, 10, 2, -0.5, 1},
  };
  for (const row& c : cases) {
    EXPECT_EQ(growth_factor(c.n, c.k, c.g, c.a, c.b), c.lambda)
        << "N " << c.n << " K " << c.k << " g " << c.g << " a " << c.a << " b " << c.b;
  }
}

// Every model, a range of sizes and seeds: the list appended, its length and
// entries, and its sum against the new size.
TEST(ReproductionTest, FamilyListShape) {
  engine rng(2024u);
  for (char model : all_models) {
    for (double n : {1.0, 2.0, 3.0, 4.0, 7.0, 50.0, 100.0, 131.0}) {
      for (int rep = 0; rep < 40; ++rep) {
        deme d = with_model(model, n);
        d.reproduction(rng);
        SCOPED_TRACE(std::string("model ") + model + " N " + std::to_string(n));
        EXPECT_EQ(d.size, std::floor(d.size));
        EXPECT_GE(d.size, 0);
        if (model == 'x' || model == 'p') {
          EXPECT_TRUE(d.familysizes.empty());
          continue;
        }
        ASSERT_EQ(d.familysizes.size(), 1u);
        const family_list& units = d.familysizes[0];
        EXPECT_EQ(std::accumulate(units.begin(), units.end(), 0.0), d.size);
        EXPECT_TRUE(std::all_of(units.begin(), units.end(), [](int u) { return u >= 0; }));
        if (fixed_units(model, n) >= 0) {
          EXPECT_EQ(static_cast<int>(units.size()), fixed_units(model, n));
        }
        if (model == 'e') {
          EXPECT_EQ(std::count(units.begin(), units.end(), 0), 0);
        }
        if (model == 't') {
          EXPECT_EQ(std::count(units.begin(), units.end(), 2), static_cast<long>(units.size()));
        }
        const int most = model == 'b' || model == 'c' ? 4 : model == 'd' ? 8 : INT_MAX;
        EXPECT_TRUE(std::all_of(units.begin(), units.end(), [&](int u) { return u <= most; }));
      }
    }
  }
}

// Under 'f': B1 entries base + 1, then B2 entries base + 2, then base.
TEST(ReproductionTest, NearEqualFamiliesInOrder) {
  engine rng(77u);
  int with_twos = 0;
  for (double n : {10.0, 37.0, 80.0, 99.0}) {
    const double x = n * growth_factor(n, 100, 0.5, 0.1, 0.2);
    const int f = static_cast<int>(std::floor(n * 0.5));
    const int base = std::max(0, static_cast<int>(std::ceil(x / f) - 1));
    for (int rep = 0; rep < 50; ++rep) {
      deme d = with_model('f', n);
      d.reproduction(rng);
      const family_list& units = d.familysizes.at(0);
      ASSERT_EQ(static_cast<int>(units.size()), f);
      std::size_t i = 0;
      while (i < units.size() && units[i] == base + 1) ++i;
      const std::size_t b1 = i;
      while (i < units.size() && units[i] == base + 2) ++i;
      with_twos += i > b1;
      while (i < units.size() && units[i] == base) ++i;
      EXPECT_EQ(i, units.size()) << "N " << n << " base " << base << " entry " << i;
    }
  }
  EXPECT_GT(with_twos, 0);  // the base + 2 block was exercised
}

TEST(ReproductionTest, TooFewIndividualsBreedNothing) {
  engine rng(5u);
  struct row {
    char model;
    double largest_barren;
  };
  const row cases[] = {{'f', 1}, {'b', 1}, {'c', 3}, {'d', 3}, {'h', 3}, {'n', 3}, {'m', 3}};
  for (const row& c : cases) {
    for (double n = 1; n <= c.largest_barren; ++n) {
      deme d = with_model(c.model, n);
      const auto before = rng.outputs();
      d.reproduction(rng);
      EXPECT_EQ(d.size, 0) << c.model << " N " << n;
      ASSERT_EQ(d.familysizes.size(), 1u);
      EXPECT_TRUE(d.familysizes[0].empty());
      EXPECT_EQ(rng.outputs(), before) << c.model << " N " << n;
    }
  }
}

TEST(ReproductionTest, UnknownLetterLeavesTheDeme) {
  engine rng(5u);
  deme d = with_model('z', 42);
  d.reproduction(rng);
  EXPECT_EQ(d.size, 42);
  EXPECT_TRUE(d.familysizes.empty());
  EXPECT_EQ(rng.outputs(), 0u);
}

TEST(ReproductionTest, RoundingModel) {
  engine rng(9u);
  // At capacity lambda*N = N is whole, so the size stays, after one uniform.
  deme at_capacity = with_model('x', 100);
  at_capacity.reproduction(rng);
  EXPECT_EQ(at_capacity.size, 100);
  EXPECT_EQ(rng.outputs(), 1u);
  // Otherwise the floor or the floor plus one.
  const double x = 50 * growth_factor(50, 100, 0.5, 0.1, 0.2);
  for (int rep = 0; rep < 20; ++rep) {
    deme d = with_model('x', 50);
    d.reproduction(rng);
    EXPECT_TRUE(d.size == std::floor(x) || d.size == std::floor(x) + 1) << d.size;
  }
}

// Inversion draws (uniform, geometric, Poisson with mean below 10, binomial
// with (t + 1)p below 11) take one engine output each, so these counts are
// exact. Sizes chosen so that every Poisson mean is below 10.
TEST(ReproductionTest, DrawCounts) {
  struct row {
    char model;
    double n;
    // outputs expected from the list length
    std::function<std::uint64_t(std::size_t)> outputs;
  };
  const row cases[] = {
      {'x', 12, [](std::size_t) { return 1u; }},
      {'p', 8, [](std::size_t) { return 1u; }},
      {'g', 12, [](std::size_t len) { return 1 + len; }},
      {'q', 12, [](std::size_t len) { return 1 + len; }},
      {'t', 12, [](std::size_t) { return 1u; }},
      {'i', 12, [](std::size_t len) { return 1 + len; }},
      {'f', 12, [](std::size_t) { return 2u; }},
      {'b', 12, [](std::size_t len) { return len; }},
      {'c', 12, [](std::size_t len) { return len; }},
      {'d', 12, [](std::size_t len) { return len; }},
      {'h', 12, [](std::size_t len) { return len; }},
      {'m', 12, [](std::size_t len) { return len; }},
  };
  engine rng(31u);
  for (const row& c : cases) {
    for (int rep = 0; rep < 30; ++rep) {
      deme d = with_model(c.model, c.n);
      const auto before = rng.outputs();
      d.reproduction(rng);
      const std::size_t len = d.familysizes.empty() ? 0 : d.familysizes[0].size();
      EXPECT_EQ(rng.outputs() - before, c.outputs(len)) << c.model;
    }
  }
}

// 'e' draws the encounters, then one Poisson per encounter, fruitful or not.
TEST(ReproductionTest, EncounterDrawsOnePerEncounter) {
  engine rng(8u);
  for (int rep = 0; rep < 30; ++rep) {
    deme d = with_model('e', 12);
    engine copy = rng;
    const int encounters =
        boost::random::poisson_distribution<int, double>(12.0 * 12.0 * 0.01)(copy);
    const auto before = rng.outputs();
    d.reproduction(rng);
    EXPECT_EQ(rng.outputs() - before, 1u + encounters);
    EXPECT_LE(d.familysizes.at(0).size(), static_cast<std::size_t>(encounters));
  }
}

// 'n': per unit a gamma variate of shape 2 and scale m/2 (mean m, the unit's
// mean offspring number) and then the Poisson variate with that mean. At
// N = 40, K = 100, g = 0.5, a = 0.1, b = 0.2: lambda = exp(0.3 * 0.5) and
// F = 10 units, so m = 4 exp(0.15) and the scale is 2 exp(0.15).
TEST(ReproductionTest, NegativeBinomialDrawOrder) {
  engine rng(12u);
  const double n = 40;
  const int f = 10;
  engine copy = rng;
  boost::random::gamma_distribution<double> mixing(2.0, 2 * std::exp(0.15));
  family_list expected;
  for (int i = 0; i < f; ++i) {
    const double mean = mixing(copy);
    expected.push_back(boost::random::poisson_distribution<int, double>(mean)(copy));
  }
  deme d = with_model('n', n);
  d.reproduction(rng);
  EXPECT_EQ(d.familysizes.at(0), expected);
  EXPECT_EQ(rng.outputs(), copy.outputs());
}

// Mean and variance of the new size against lambda*N and each model's
// compound variance, from many fixed-seed draws; tolerance 5 standard errors.
TEST(ReproductionTest, MomentsOfTheNewSize) {
  const double n = 50, k = 100, c = 0.01;
  // r = 0.5, g = 0.5, a = 0.1, b = 0.2: lambda = exp(0.5 * 0.5 * (0.4 / 0.7)).
  const double lambda = std::exp(1.0 / 7.0);
  const double mu = lambda * n;
  auto per_unit = [&](char model) { return mu / fixed_units(model, n); };
  struct row {
    char model;
    double variance;
  };
  const double frac = mu - std::floor(mu);
  const double m_i = std::min(5.0, (k + k) / n);
  const int f_f = fixed_units('f', n);
  const double rem = (mu - (std::ceil(mu / f_f) - 1) * f_f) / f_f;
  const row cases[] = {
      {'x', frac * (1 - frac)},
      {'p', mu},
      // Poisson(mu/2) units: variance E[F] E[X^2].
      {'g', (mu / 2) * (6 + 4)},  // geometric p = 1/3: mean 2, variance 6
      {'q', (mu / 2) * (2 + 4)},
      {'t', (mu / 2) * 4},
      {'e', mu * (1 + lambda / (c * n))},
      {'i', mu * (1 + m_i)},
      // Fixed units: F times the variance of one unit.
      {'f', f_f * (1.2 * rem - rem * rem)},  // +1 with prob 0.8 rem, +2 with 0.1 rem
      {'b', fixed_units('b', n) * per_unit('b') * (1 - per_unit('b') / 4)},
      {'c', fixed_units('c', n) * per_unit('c') * (1 - per_unit('c') / 4)},
      {'d', fixed_units('d', n) * per_unit('d') * (1 - per_unit('d') / 8)},
      {'h', mu},
      {'n', fixed_units('n', n) * (per_unit('n') + per_unit('n') * per_unit('n') / 2)},
      {'m', fixed_units('m', n) * per_unit('m') * (per_unit('m') + 1)},
  };
  const int draws = 20000;
  engine rng(4242u);
  for (const row& r : cases) {
    deme d = with_model(r.model, n, k);
    std::vector<double> sizes(draws);
    for (double& s : sizes) {
      d.size = n;
      d.familysizes.clear();
      d.reproduction(rng);
      s = d.size;
    }
    const double mean = std::accumulate(sizes.begin(), sizes.end(), 0.0) / draws;
    double m2 = 0, m4 = 0;
    for (double s : sizes) {
      const double dev = (s - mean) * (s - mean);
      m2 += dev;
      m4 += dev * dev;
    }
    m2 /= draws;
    m4 /= draws;
    const double variance = m2 * draws / (draws - 1);
    const double se_mean = std::sqrt(variance / draws);
    const double se_variance = std::sqrt((m4 - m2 * m2) / draws);
    EXPECT_NEAR(mean, mu, 5 * se_mean) << r.model;
    EXPECT_NEAR(variance, r.variance, 5 * se_variance) << r.model << " mean " << mean;
  }
}

// Parameters outside a distribution's domain stop the run before Boost sees
// them, naming the parameter, its value and the deme.
TEST(ReproductionTest, DomainViolationsStop) {
  struct row {
    const char* name;
    deme_setup setup;
    const char* fragment;
  };
  auto setup = [](char model, double n, double k, double g, double a, double b, double c) {
    deme_setup s;
    s.id = 3;
    s.offspringmodel = model;
    s.size = n;
    s.capacity = k;
    s.growthrate = g;
    s.allee_a = a;
    s.allee_b = b;
    s.allee_c = c;
    return s;
  };
  // lambda = exp(1.8) at N = 10, K = 100, g = 2, a = b = 0: m about 12.
  const row cases[] = {
      {"b above 1", setup('b', 10, 100, 2, 0, 0, 0.01),
       "binomial probability m/4 = 3.0248237322064733 of offspring model 'b' exceeds 1 (mean "
       "offspring per breeding unit above 4) at N = 10, K = 100, lambda = 6.0496474644129465"},
      {"c above 1", setup('c', 10, 100, 2, 0, 0, 0.01), "binomial probability m/4 = "},
      {"d above 1", setup('d', 12, 100, 2, 0, 0, 0.01),
       "binomial probability m/8 = 2.9062186972012944 of offspring model 'd' exceeds 1 (mean "
       "offspring per breeding unit above 8)"},
      {"e with c = 0", setup('e', 10, 100, 0.5, 0.1, 0.2, 0),
       "Poisson mean of the offspring per encounter lambda/(c*N) = inf of offspring model 'e' is "
       "negative or not a finite number"},
      {"i with K = 0", setup('i', 10, 0, 0.5, 0.1, 0.2, 0.01),
       "Poisson mean of the number of breeding units (N*lambda)/m = -nan"},
      {"lambda not finite", setup('q', 50, 100, 0.5, 0.1, -0.5, 0.01),
       "growth factor lambda = inf of offspring model 'q' is not a finite number"},
      {"expected size too large", setup('t', 1000, 1e6, 50, 0, 0, 0.01),
       "expected new size lambda*N = "},
  };
  for (const row& c : cases) {
    deme d = c.setup.build();
    engine rng(1u);
    try {
      d.reproduction(rng);
      ADD_FAILURE() << c.name << ": no stop";
    } catch (const error& e) {
      EXPECT_EQ(e.status(), exit_status::stopped) << c.name;
      const std::string what = e.what();
      EXPECT_EQ(what.rfind("stopped in deme 3: ", 0), 0u) << what;
      EXPECT_NE(what.find(c.fragment), std::string::npos) << c.name << ": " << what;
      EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
  }
}

// A growth factor that underflows to 0 (N = 1000 in a deme of capacity 1)
// puts the Poisson, geometric and gamma parameters at their degenerate edge:
// the deme empties, families of 0 are kept where the units are a fixed share
// of N, and nothing is drawn for them.
TEST(ReproductionTest, GrowthFactorZeroEmptiesTheDemeWithoutDrawing) {
  struct row {
    char model;
    std::size_t families;  // zeros appended (units a fixed share of N)
    std::uint64_t draws;
  };
  const row cases[] = {{'p', 0, 0}, {'g', 0, 0}, {'q', 0, 0}, {'t', 0, 0}, {'i', 0, 0},
                       {'h', 250, 0}, {'n', 250, 0}, {'m', 500, 0}, {'e', 0, 1}};
  for (const row& c : cases) {
    deme_setup s;
    s.id = 1;
    s.offspringmodel = c.model;
    s.size = 1000;
    s.capacity = 1;
    s.growthrate = 1;
    s.allee_c = 0.01;
    deme d = s.build();
    ASSERT_EQ(growth_factor(1000, 1, 1, 0, 0), 0.0);
    engine rng(1u);
    d.reproduction(rng);
    EXPECT_EQ(d.size, 0.0) << c.model;
    // 'e' still draws its number of encounters, whose mean N*N*c is positive.
    EXPECT_EQ(rng.outputs() > 0, c.draws > 0) << c.model;
    if (c.model == 'p') {
      EXPECT_TRUE(d.familysizes.empty());
    } else {
      ASSERT_EQ(d.familysizes.size(), 1u) << c.model;
      EXPECT_EQ(d.familysizes[0], family_list(c.families, 0)) << c.model;
    }
  }
}

}  // namespace
}  // namespace tarnwick
