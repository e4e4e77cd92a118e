// Draws of every prior distribution lie inside it and follow it: a
// goodness-of-fit test per distribution on a fixed seed (Kolmogorov-Smirnov
// against the exact distribution function for the continuous ones, a
// chi-square test on the exact probabilities for the discrete ones), each at
// level 0.001 / k, so a correct sampler fails one of the k tests with
// probability at most 0.001. Beside them: the discrete families draw their
// whole support (both bounds), a continuous draw never sits on a bound (a
// truncation redraws, it does not clamp), and bounded ones reach both ends.
#include "reftable/distribution.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <boost/math/distributions/chi_squared.hpp>
#include <boost/math/distributions/normal.hpp>
#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "reftable/expression.h"

namespace tarnwick::reftable {
namespace {

const auto no_names = [](const std::string&) { return 0.0; };

distribution make(family f, const std::vector<std::string>& args) {
  distribution d;
  d.what = f;
  for (const std::string& a : args) d.arguments.push_back(parse_expression(a));
  return d;
}

std::vector<double> draws(const distribution& d, int n, std::uint32_t seed) {
  engine rng(seed);
  std::vector<double> x;
  for (int i = 0; i < n; ++i) x.push_back(draw(d, no_names, rng));
  return x;
}

// P(sqrt(n) D > t) for the Kolmogorov distribution (large n), with the
// finite-n correction of Stephens: t -> t (sqrt n + 0.12 + 0.11 / sqrt n) / sqrt n.
double ks_p_value(std::vector<double> x, const std::function<double(double)>& cdf) {
  std::sort(x.begin(), x.end());
  const double n = static_cast<double>(x.size());
  double D = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double F = cdf(x[i]);
    D = std::max({D, (i + 1) / n - F, F - i / n});
  }
  const double t = D * (std::sqrt(n) + 0.12 + 0.11 / std::sqrt(n));
  double p = 0;
  for (int k = 1; k < 100; ++k) p += 2 * (k % 2 ? 1 : -1) * std::exp(-2.0 * k * k * t * t);
  return std::min(1.0, std::max(0.0, p));
}

double chi_square_p_value(const std::vector<double>& x, const std::map<double, double>& prob) {
  std::map<double, double> seen;
  for (double v : x) seen[v] += 1;
  double stat = 0;
  for (const auto& [value, p] : prob) {
    const double e = p * static_cast<double>(x.size());
    const double o = seen.count(value) ? seen[value] : 0;
    stat += (o - e) * (o - e) / e;
  }
  boost::math::chi_squared chi(static_cast<double>(prob.size() - 1));
  return boost::math::cdf(boost::math::complement(chi, stat));
}

constexpr int tests = 11;
constexpr double level = 0.001 / tests;
constexpr int n = 5000;

TEST(Distributions, ContinuousDrawsFollowTheirDistributionFunction) {
  struct c {
    distribution d;
    double lo, hi;
    std::function<double(double)> cdf;
  };
  const boost::math::normal N(0.3, 2);
  const boost::math::normal Z(0, 1);
  // Truncated to [-1, 1]: F(x) = (Phi(x) - Phi(-1)) / (Phi(1) - Phi(-1)).
  const double a = boost::math::cdf(N, -1), b = boost::math::cdf(N, 1);
  const c cases[] = {
      {make(family::uniform, {"-2", "3"}), -2, 3, [](double x) { return (x + 2) / 5; }},
      {make(family::loguniform, {"1e-4", "1e-1"}), 1e-4, 1e-1,
       [](double x) { return std::log(x / 1e-4) / std::log(1e3); }},
      {make(family::normal, {"0.3", "2"}), -HUGE_VAL, HUGE_VAL,
       [N](double x) { return boost::math::cdf(N, x); }},
      {make(family::normal, {"0.3", "2", "-1", "1"}), -1, 1,
       [N, a, b](double x) { return (boost::math::cdf(N, x) - a) / (b - a); }},
      {make(family::lognormal, {"-1", "0.5"}), 0, HUGE_VAL,
       [Z](double x) { return boost::math::cdf(Z, (std::log(x) + 1) / 0.5); }},
      // Truncations that keep a small part of the distribution: a clamp
      // instead of a redraw would pile most draws on a bound.
      {make(family::normal, {"0", "1", "1.5", "3"}), 1.5, 3,
       [Z](double x) {
         const double lo = boost::math::cdf(Z, 1.5), hi = boost::math::cdf(Z, 3.0);
         return (boost::math::cdf(Z, x) - lo) / (hi - lo);
       }},
      {make(family::lognormal, {"-1", "0.5", "0.5", "0.8"}), 0.5, 0.8,
       [Z](double x) {
         auto F = [Z](double y) { return boost::math::cdf(Z, (std::log(y) + 1) / 0.5); };
         return (F(x) - F(0.5)) / (F(0.8) - F(0.5));
       }},
  };
  for (const c& k : cases) {
    const std::vector<double> x = draws(k.d, n, 42);
    // A continuous draw lands on a bound with probability 0.
    for (double v : x) ASSERT_TRUE(v > k.lo && v < k.hi) << family_name(k.d.what) << ' ' << v;
    EXPECT_GT(ks_p_value(x, k.cdf), level) << family_name(k.d.what);
    // Bounded ones reach both ends of their range: the 5000 draws come
    // within 0.3 % of the probability mass of each end (missed with
    // probability 2 e^-15).
    if (std::isfinite(k.lo) && k.lo != 0) {
      EXPECT_LT(k.cdf(*std::min_element(x.begin(), x.end())), 0.003) << family_name(k.d.what);
    }
    if (std::isfinite(k.hi)) {
      EXPECT_GT(k.cdf(*std::max_element(x.begin(), x.end())), 0.997) << family_name(k.d.what);
    }
  }
}

// The discrete families draw every value of their support, both bounds
// included, and nothing else.
TEST(Distributions, DiscreteDrawsCoverTheirWholeSupport) {
  struct c {
    distribution d;
    std::vector<double> support;
  };
  const c cases[] = {
      {make(family::intuniform, {"3", "7"}), {3, 4, 5, 6, 7}},
      {make(family::intuniform, {"-2", "-2"}), {-2}},
      {make(family::intuniform, {"0", "4294967296"}), {}},  // wide: only the range is checked
      // P(b) = log((b+1)/b) / log((b+1)/a): 1/5000 for b = 20 would go unseen.
      {make(family::intloguniform, {"1", "6"}), {1, 2, 3, 4, 5, 6}},
      {make(family::intloguniform, {"9", "9"}), {9}},
  };
  for (const c& k : cases) {
    const std::vector<double> x = draws(k.d, 20000, 13);
    const std::set<double> seen(x.begin(), x.end());
    if (!k.support.empty()) {
      EXPECT_EQ(std::vector<double>(seen.begin(), seen.end()), k.support) << family_name(k.d.what);
      continue;
    }
    EXPECT_GE(*seen.begin(), 0);
    EXPECT_LE(*seen.rbegin(), 4294967296.0);
    EXPECT_GT(seen.size(), 19900u);  // a 2^32 range gives distinct draws
  }
}

TEST(Distributions, DiscreteDrawsFollowTheirProbabilities) {
  std::map<double, double> intuniform, intlog, choice;
  for (int k = -3; k <= 4; ++k) intuniform[k] = 1.0 / 8;
  for (int k = 2; k <= 40; ++k) intlog[k] = std::log((k + 1.0) / k) / std::log(41.0 / 2);
  choice[0.5] = choice[7] = choice[-1] = 1.0 / 3;
  distribution pick;
  pick.what = family::choice;
  for (double v : {0.5, 7.0, -1.0}) pick.choices.push_back(choice_value{v, 0});
  struct c {
    distribution d;
    const std::map<double, double>* prob;
  };
  const c cases[] = {{make(family::intuniform, {"-3", "4"}), &intuniform},
                     {make(family::intloguniform, {"2", "40"}), &intlog},
                     {pick, &choice}};
  for (const c& k : cases) {
    const std::vector<double> x = draws(k.d, n, 7);
    for (double v : x) ASSERT_TRUE(k.prob->count(v)) << family_name(k.d.what) << ' ' << v;
    EXPECT_GT(chi_square_p_value(x, *k.prob), level) << family_name(k.d.what);
  }
  // Letters come back as their character code.
  distribution letters;
  letters.what = family::choice;
  letters.choices = {choice_value{0, 'p'}, choice_value{0, 'g'}};
  std::map<double, double> half{{'p', 0.5}, {'g', 0.5}};
  EXPECT_GT(chi_square_p_value(draws(letters, n, 3), half), level);
}

TEST(Distributions, FixedDrawsNothingAndArgumentsNameOtherValues) {
  engine rng(1);
  EXPECT_EQ(draw(make(family::fixed, {"2.5"}), no_names, rng), 2.5);
  EXPECT_EQ(rng.outputs(), 0u);
  const auto lookup = [](const std::string& name) { return name == "capacity[0]" ? 10.0 : 0.0; };
  const distribution d = make(family::intuniform, {"capacity[0]/2", "capacity[0]"});
  for (int i = 0; i < 200; ++i) {
    const double v = draw(d, lookup, rng);
    ASSERT_TRUE(v >= 5 && v <= 10 && std::floor(v) == v) << v;
  }
  // A bound from another value that leaves no range is an error of the draw.
  const auto small = [](const std::string&) { return -1.0; };
  EXPECT_THROW(draw(make(family::loguniform, {"capacity[0]", "2"}), small, rng), draw_error);
  EXPECT_THROW(draw(make(family::normal, {"0", "1", "50", "51"}), no_names, rng), draw_error);
}

TEST(Distributions, WhichGiveValuesOnBothSidesOfOne) {
  struct c {
    family f;
    std::vector<std::string> args;
    bool straddles;
  };
  const c cases[] = {
      {family::fixed, {"0.5"}, false},
      {family::uniform, {"0.5", "2"}, true},
      {family::uniform, {"0.1", "1"}, false},  // [0.1, 1): all below
      {family::uniform, {"1", "5"}, false},
      {family::loguniform, {"0.01", "3"}, true},
      {family::loguniform, {"0.01", "0.9"}, false},
      {family::normal, {"5", "1"}, true},  // unbounded
      {family::normal, {"5", "1", "1", "9"}, false},
      {family::normal, {"0.5", "1", "0", "1"}, true},  // [0, 1] holds 1
      {family::lognormal, {"-3", "0.1"}, true},        // (0, inf)
      {family::lognormal, {"-3", "1", "0.001", "0.5"}, false},
      {family::intuniform, {"0", "4"}, true},
      {family::intuniform, {"2", "8"}, false},
      {family::intloguniform, {"1", "50"}, false},
      {family::uniform, {"0.5", "capacity[0]"}, false},  // a bound from a key: not judged
  };
  for (const c& k : cases)
    EXPECT_EQ(straddles(make(k.f, k.args), 1.0), k.straddles)
        << family_name(k.f) << " " << k.args[0];
  distribution choice;
  choice.what = family::choice;
  choice.choices = {{0.2, 0}, {0.4, 0}};
  EXPECT_FALSE(straddles(choice, 1.0));
  choice.choices.push_back({10, 0});
  EXPECT_TRUE(straddles(choice, 1.0));
}

}  // namespace
}  // namespace tarnwick::reftable
