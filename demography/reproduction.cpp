// The growth factor and the fourteen offspring-size models of
// deme::reproduction. The classes, parameters, number and order of the draws
// fix the results for a given seed, and the backward pass reads the family
// lists they leave, so neither may change.
#include <algorithm>
#include <boost/random/binomial_distribution.hpp>
#include <boost/random/gamma_distribution.hpp>
#include <boost/random/geometric_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <boost/random/uniform_real_distribution.hpp>
#include <climits>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <numeric>
#include <string>
#include <string_view>
#include <utility>

#include "demography/deme.h"
#include "demography/domain_error.h"
#include "demography/messages.h"
#include "demography/variate_tables.h"

namespace tarnwick {

double growth_factor(double n, double k, double growthrate, double allee_a, double allee_b) {
  const double r = n / k;
  // Kept in this order: the equal form g(1 - r)(r - a)/(r + b) rounds differently.
  return std::exp(((1 - r) * growthrate) * (1 - (allee_a + allee_b) / (r + allee_b)));
}

namespace {

namespace msg = demography_messages;
using uniform = boost::random::uniform_real_distribution<double>;
using poisson = boost::random::poisson_distribution<int, double>;
using binomial = boost::random::binomial_distribution<int, double>;
using geometric = boost::random::geometric_distribution<int, double>;
using gamma = boost::random::gamma_distribution<double>;

// A growth factor that underflows to 0 (a deme far above its capacity) puts
// some distributions at the degenerate edge of their domain: a Poisson mean
// of 0, a geometric probability of 1, a gamma scale of 0. Each then stands for
// the point mass at 0: the variate is 0 and nothing is drawn, so Boost never
// sees the degenerate parameter.
int poisson_or_zero(double mean, engine& rng) { return mean == 0.0 ? 0 : poisson(mean)(rng); }

bool is_offspring_model(char model) {
  return std::string_view("xpgqteifbcdhnm").find(model) != std::string_view::npos;
}

// The deme state one reproduction draws from. Its checks run before a
// parameter reaches Boost, whose distributions assume their domains.
struct draw_state {
  int id;
  char model;
  double n;
  double k;
  double lambda;

  [[noreturn]] void stop(const std::string& parameter, double value,
                         const std::string& rule) const {
    throw domain_error(id, msg::offspring_parameter(parameter, value, model, rule, n, k, lambda));
  }
  void poisson_mean(const char* parameter, double mean) const {
    if (!(mean >= 0.0) || !std::isfinite(mean)) stop(parameter, mean, msg::negative);
    if (mean > largest_mean) stop(parameter, mean, msg::above_limit(largest_mean));
  }
  // trials > 0 names the mean offspring number behind a probability above 1.
  void binomial_p(const char* parameter, double p, int trials = 0) const {
    if (p > 1.0 && trials > 0) stop(parameter, p, msg::above_one(trials));
    if (!(p >= 0.0 && p <= 1.0)) stop(parameter, p, msg::outside_unit);
  }
  void geometric_p(const char* parameter, double p) const {
    if (!(p > 0.0 && p <= 1.0)) stop(parameter, p, msg::outside_half_open_unit);
    if (p < smallest_geometric_p) stop(parameter, p, msg::below_limit(smallest_geometric_p));
  }
  void gamma_scale(const char* parameter, double scale) const {
    if (!(scale >= 0.0) || !std::isfinite(scale)) stop(parameter, scale, msg::negative);
  }
};

template <class Distribution>
void push_units(int units_count, Distribution& offspring, family_list& units, engine& rng) {
  for (int i = 0; i < units_count; ++i) units.push_back(offspring(rng));
}

// The rare outputs whose bucket does not decide the variate, out of the loop
// below so that it stays small.
template <class Table>
[[gnu::noinline]] int searched_variate(const Table& table, std::uint32_t x) {
  return table.searched(x);
}

// A table variate takes exactly one output and draws nothing else, so the
// units are written straight into the family list, sized first: one loop of
// a draw and a look-up per unit, with nothing stored but the variate (a
// push_back stored the list's end on every unit, and a pass that drew all
// outputs first stored and reloaded each). Returns the sum of the variates,
// summed on the way (a pass of its own over the list cost a tenth as much).
template <class Table>
long long table_units(int units_count, const Table& offspring, family_list& units, engine& rng) {
  if (units_count <= 0) return 0;
  const std::size_t start = units.size();
  const auto count = static_cast<std::size_t>(units_count);
  units.resize(start + count);
  int* const out = units.data() + start;
  // In a local: the calls in the loop (the generator's twist) would reload it.
  const std::int8_t* const buckets = offspring.buckets().data();
  long long sum = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const auto x = static_cast<std::uint32_t>(rng());
    const int shared = buckets[x >> output_buckets::shift];
    const int variate = shared >= 0 ? shared : searched_variate(offspring, x);
    out[i] = variate;
    sum += variate;
  }
  return sum;
}

// A table pays for its construction after about this many draws.
constexpr int table_draws = 1024;

// Poisson or geometric variates per unit (Table and its Boost class Plain),
// from a table when there are enough units; the variates are the same either way.
template <class Table, class Plain>
void push_table_units(int units_count, double parameter, family_list& units, engine& rng) {
  if (units_count >= table_draws && Table::covers(parameter)) {
    table_units(units_count, Table(parameter), units, rng);
  } else {
    Plain offspring(parameter);
    push_units(units_count, offspring, units, rng);
  }
}

// 'g', 'q', 't': a Poisson number of units with a mean of two offspring each.
// Returns the offspring these units add up to.
long long pairs_of_parents(const draw_state& s, double expected, family_list& units, engine& rng) {
  const double mean = expected * 0.5;
  s.poisson_mean("Poisson mean of the number of breeding units (lambda*N)*0.5", mean);
  const int f = poisson_or_zero(mean, rng);
  units.reserve(f);
  if (s.model == 'g') {
    static const geometric_table offspring(1.0 - 2.0 / (2.0 + 1.0));
    return table_units(f, offspring, units, rng);
  }
  if (s.model == 'q') {
    static const poisson_table offspring(2.0);
    return table_units(f, offspring, units, rng);
  }
  units.assign(f, 2);
  return 2LL * f;
}

// 'e': encounters of pairs; only the fruitful ones are families. scratch:
// storage for one variate per encounter, kept by the caller over the calls.
void encounters(const draw_state& s, double c, family_list& units, family_list& scratch,
                engine& rng) {
  const double encounter_mean = s.n * s.n * c;
  const double offspring_mean = s.lambda / (c * s.n);
  s.poisson_mean("Poisson mean of the number of encounters N*N*c", encounter_mean);
  s.poisson_mean("Poisson mean of the offspring per encounter lambda/(c*N)", offspring_mean);
  const int f = poisson_or_zero(encounter_mean, rng);
  if (offspring_mean == 0.0) return;  // no encounter is fruitful
  // Every variate is written and only the fruitful ones are kept: most
  // encounters are fruitless, at random, and a branch on each would be
  // mispredicted about as often as it is taken.
  auto fruitful = [&](const auto& offspring) {
    if (scratch.size() < static_cast<std::size_t>(f)) scratch.resize(static_cast<std::size_t>(f));
    std::size_t kept = 0;
    for (int i = 0; i < f; ++i) {
      const int born = offspring(rng);
      scratch[kept] = born;
      kept += born != 0 ? 1 : 0;
    }
    units.assign(scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t>(kept));
  };
  if (f >= table_draws && poisson_table::covers(offspring_mean))
    fruitful(poisson_table(offspring_mean));
  else
    fruitful(poisson(offspring_mean));
}

// 'i': at most five offspring per unit on average, fewer at high density.
void density_units(const draw_state& s, family_list& units, engine& rng) {
  const double m = std::min(5.0, (s.k + s.k) / s.n);
  const double mean = (s.n * s.lambda) / m;
  s.poisson_mean("Poisson mean of the offspring per unit m = min(5, (K+K)/N)", m);
  s.poisson_mean("Poisson mean of the number of breeding units (N*lambda)/m", mean);
  const int f = poisson_or_zero(mean, rng);
  units.reserve(f);
  push_table_units<poisson_table, poisson>(f, m, units, rng);
}

// 'f': pairs with nearly equal families: base, base + 1 or base + 2 each.
void near_equal_families(const draw_state& s, family_list& units, engine& rng) {
  const int f = static_cast<int>(std::floor(s.n * 0.5));
  if (f == 0) return;
  const double x = s.n * s.lambda;
  const int base = std::max(0, static_cast<int>(std::ceil(x / f) - 1));
  const double rem = (x - static_cast<double>(base) * f) / f;
  const double p1 = 0.8 * rem;
  const double p2 = (0.1 * rem) / (1 - 0.8 * rem);
  s.binomial_p("binomial probability 0.8*rem", p1);
  s.binomial_p("binomial probability (0.1*rem)/(1 - 0.8*rem)", p2);
  units.assign(f, base);
  const int b1 = binomial(f, p1)(rng);
  const int b2 = binomial(f - b1, p2)(rng);
  // The backward pass relies on this order: base + 1 first, then base + 2.
  for (int i = 0; i < b1; ++i) units[i] += 1;
  for (int i = b1; i < b1 + b2; ++i) units[i] += 2;
}

// 'b', 'c', 'd', 'h', 'n', 'm': a fixed share of N as units, m offspring each
// on average.
void fixed_units(const draw_state& s, double expected, family_list& units, engine& rng) {
  const double half = std::floor(s.n * 0.5);
  const double quarter = std::floor(s.n * 0.25);
  int f = 0;
  switch (s.model) {
    case 'b':
      f = static_cast<int>(half);
      break;
    case 'c':
    case 'm':
      f = 2 * static_cast<int>(quarter);
      break;
    default:
      f = static_cast<int>(quarter);
      break;
  }
  if (f == 0) return;
  const double m = expected / f;
  units.reserve(f);
  switch (s.model) {
    case 'b':
    case 'c': {
      s.binomial_p("binomial probability m/4", m / 4, 4);
      binomial offspring(4, m / 4);
      push_units(f, offspring, units, rng);
      break;
    }
    case 'd': {
      s.binomial_p("binomial probability m/8", m / 8, 8);
      binomial offspring(8, m / 8);
      push_units(f, offspring, units, rng);
      break;
    }
    case 'h': {
      s.poisson_mean("Poisson mean m = (lambda*N)/F", m);
      if (m == 0.0) {
        units.assign(f, 0);
        break;
      }
      push_table_units<poisson_table, poisson>(f, m, units, rng);
      break;
    }
    case 'n': {
      const double p = 1 / ((s.n * s.lambda) / (2 * f) + 1);
      const double scale = (1 - p) / p;
      s.gamma_scale("gamma scale (1 - p)/p", scale);
      if (scale == 0.0) {
        units.assign(f, 0);
        break;
      }
      gamma mixing(2.0, scale);
      for (int i = 0; i < f; ++i) {
        const double mean = mixing(rng);
        s.poisson_mean("Poisson mean gamma of the negative binomial", mean);
        units.push_back(poisson_or_zero(mean, rng));
      }
      break;
    }
    default: {  // 'm'
      const double p = 1 - m / (m + 1);
      s.geometric_p("geometric probability p = 1 - m/(m + 1)", p);
      if (p == 1.0) {
        units.assign(f, 0);
        break;
      }
      push_table_units<geometric_table, geometric>(f, p, units, rng);
      break;
    }
  }
}

}  // namespace

void deme::reproduction(engine& rng) {
  // A letter outside the table leaves the deme as it is.
  if (!is_offspring_model(offspringmodel)) return;
  const double n = size;
  const double lambda = growth_factor(n, capacity, growthrate, allee_a, allee_b);
  const draw_state s{id, offspringmodel, n, capacity, lambda};
  if (!std::isfinite(lambda)) s.stop("growth factor lambda", lambda, msg::not_finite);
  const double expected = lambda * n;
  if (expected > largest_mean) {
    s.stop("expected new size lambda*N", expected, msg::above_limit(largest_mean));
  }

  if (offspringmodel == 'x') {
    const double f = std::floor(expected);
    const double u = uniform(0.0, 1.0)(rng);
    size = u < expected - f ? f + 1 : f;
    return;
  }
  if (offspringmodel == 'p') {
    s.poisson_mean("Poisson mean lambda*N", expected);
    size = poisson_or_zero(expected, rng);
    return;
  }

  family_list units = next_list();
  long long total = -1;  // summed below unless the model's step knows it
  switch (offspringmodel) {
    case 'g':
    case 'q':
    case 't':
      total = pairs_of_parents(s, expected, units, rng);
      break;
    case 'e':
      encounters(s, allee_c, units, draws_, rng);
      break;
    case 'i':
      density_units(s, units, rng);
      break;
    case 'f':
      near_equal_families(s, units, rng);
      break;
    default:
      fixed_units(s, expected, units, rng);
      break;
  }
  if (total < 0) total = std::accumulate(units.begin(), units.end(), 0LL);
  if (total > INT_MAX) {
    throw domain_error(id, msg::size_too_large(static_cast<double>(total), offspringmodel));
  }
  size = static_cast<double>(total);
  familysizes.push_back(std::move(units));
}

}  // namespace tarnwick
