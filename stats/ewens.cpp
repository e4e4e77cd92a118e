#include "stats/ewens.h"

#include <cstdint>
#include <limits>
#include <unordered_map>

#include "core/nan.h"

namespace tarnwick {
namespace {

// Expected number of alleles among n copies: increasing in theta, from 1 to n.
double expected_alleles(double theta, long long n) {
  double k = 0;
  for (long long i = 0; i < n; ++i) k += theta / (theta + static_cast<double>(i));
  return k;
}

// The root by bisection: some thousand divisions.
double solve_theta(long long k, long long n) {
  const double target = static_cast<double>(k);
  double lo = 0.0, hi = 1.0;
  while (expected_alleles(hi, n) < target) {
    lo = hi;
    hi *= 2.0;
  }
  // Bisection to the last bit: a fixed count keeps every platform on the same value.
  for (int i = 0; i < 64 && lo < hi; ++i) {
    const double mid = 0.5 * (lo + hi);
    if (mid == lo || mid == hi) break;
    if (expected_alleles(mid, n) < target)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

double ewens_theta(long long k, long long n) {
  if (n < 2 || k < 1 || k > n) return quiet_nan();
  if (k == 1) return 0.0;
  if (k == n) return std::numeric_limits<double>::infinity();
  // A table's simulations ask for the same few (k, n) over and over (the
  // sample sizes are fixed, k at most n): the roots found are kept by each
  // thread, a bounded number of them, and are the bisection's own values.
  constexpr long long widest = std::numeric_limits<std::uint32_t>::max();
  if (n > widest) return solve_theta(k, n);
  thread_local std::unordered_map<std::uint64_t, double> known;
  const std::uint64_t key = static_cast<std::uint64_t>(n) << 32 | static_cast<std::uint64_t>(k);
  const auto found = known.find(key);
  if (found != known.end()) return found->second;
  if (known.size() >= 4096) known.clear();
  const double theta = solve_theta(k, n);
  known.emplace(key, theta);
  return theta;
}

double equilibrium_diversity(long long k, long long n) {
  const double theta = ewens_theta(k, n);
  if (theta != theta) return theta;
  if (theta == std::numeric_limits<double>::infinity()) return 1.0;
  return theta / (1.0 + theta);
}

}  // namespace tarnwick
