// Table samplers for the two variates drawn per breeding unit: Boost's
// geometric variate and its Poisson variate by inversion (mean below 10).
// Each takes one 32-bit output, exactly as the Boost class does, and returns
// exactly the variate the Boost class returns for that output; only the
// arithmetic per draw is replaced by a few integer comparisons. Where a table
// cannot decide, the output is handed to the Boost class itself.
//
// Both variates are step functions of the output x: they stay constant
// between a few output values (the steps) and never decrease. A table holds
// the steps.
#pragma once

#include <boost/random/geometric_distribution.hpp>
#include <boost/random/poisson_distribution.hpp>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/engine.h"
#include "core/replayed_output.h"

namespace tarnwick {

// The variate of most outputs read off their top bits: bucket b holds the
// outputs b * 2^20 .. (b + 1) * 2^20 - 1 and the variate they all share, or
// -1 when a step (or an output left to Boost) falls inside it. With a few
// dozen steps nearly every draw is one look-up and a well predicted branch.
class output_buckets {
 public:
  static constexpr int shift = 20;

  output_buckets() : variate_(std::size_t{1} << (32 - shift), -1) {}

  // All outputs in [first, end) give `variate`.
  void mark(std::uint64_t first, std::uint64_t end, int variate) {
    const std::uint64_t size = std::uint64_t{1} << shift;
    for (std::uint64_t b = (first + size - 1) / size; (b + 1) * size <= end; ++b)
      variate_[b] = static_cast<std::int8_t>(variate);
  }

  int operator[](std::uint32_t x) const { return variate_[x >> shift]; }
  // The shared variates by bucket, for a loop to hold beside its draws.
  const std::int8_t* data() const { return variate_.data(); }

 private:
  std::vector<std::int8_t> variate_;
};

// Boost's geometric variate floor(log(1 - u)/log(1 - p)), u = x/2^32. Its
// steps are the outputs nearest 2^32(1 - (1 - p)^k); four outputs either side
// of each are left to Boost. Every other output is at least four outputs from
// a step, so its exact quotient is more than 4/(2^32 |log(1 - p)|), over
// 1e-11, from an integer: far more than the rounding of log and of the
// division (a few units in the last place of a quotient below 64) can move it.
class geometric_table {
 public:
  // More steps would make the search past the buckets long.
  static constexpr int most_steps = 64;

  // Whether a table exists for p: one with at most most_steps steps.
  static bool covers(double p) {
    if (!(p > 0.0 && p < 1.0)) return false;
    const double log_1mp = std::log(1 - p);
    return std::log(0x1p-32) / log_1mp < most_steps - 1;
  }

  // Precondition: covers(p).
  explicit geometric_table(double p) : boost_(p) {
    const long double log_1mp = std::log(1 - p);  // as the Boost class computes it
    for (int k = 1;; ++k) {
      const long double step = 0x1p32L * (1 - std::exp(k * log_1mp));
      const auto near = static_cast<std::uint64_t>(std::floor(step));
      window_start_.push_back(near > window ? near - window : 0);
      window_end_.push_back(near + window + 1);
      // Every later step lies above the largest output too, so the window
      // of this one already leaves the largest outputs to Boost.
      if (near >= 0xffffffffu) break;
    }
    for (std::size_t k = 0; k < window_start_.size(); ++k)
      buckets_.mark(k == 0 ? 0 : window_end_[k - 1], window_start_[k], static_cast<int>(k));
  }

  int operator()(engine& rng) const { return at(rng()); }

  // The variate for output x.
  int at(std::uint32_t x) const {
    const int shared = buckets_[x];
    return shared >= 0 ? shared : searched(x);
  }
  const output_buckets& buckets() const { return buckets_; }
  // The variate for an output whose bucket does not decide it.
  int searched(std::uint32_t x) const {
    const auto steps = window_start_.size();
    std::size_t k = 0;
    while (k < steps && x >= window_start_[k]) ++k;
    if (k > 0 && x < window_end_[k - 1]) {
      replayed_output replay{x};
      return boost_(replay);
    }
    return static_cast<int>(k);
  }

 private:
  static constexpr std::uint64_t window = 4;
  boost::random::geometric_distribution<int, double> boost_;
  std::vector<std::uint64_t> window_start_;  // of the outputs around step k + 1
  std::vector<std::uint64_t> window_end_;
  output_buckets buckets_;
};

// Boost's Poisson variate by inversion: from u = x/2^32 it subtracts the
// point probabilities p_0, p_1, ... while u > p_i. The steps are exact: each
// subtraction and comparison is monotone in u, so the number of steps taken
// never decreases with x, and the smallest x taking at least k steps is found
// by a binary search over the very same arithmetic. After most_steps steps
// the output is left to Boost.
class poisson_table {
 public:
  static constexpr int most_steps = 40;

  // Whether Boost draws by inversion for this mean.
  static bool covers(double mean) { return mean > 0.0 && mean < 10.0; }

  // Precondition: covers(mean).
  explicit poisson_table(double mean) : mean_(mean), exp_mean_(std::exp(-mean)), boost_(mean) {
    std::uint32_t low = 0;
    for (int k = 1; k <= most_steps; ++k) {
      if (!takes(0xffffffffu, k)) {
        mark_buckets();
        return;
      }
      std::uint32_t high = 0xffffffffu;
      while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (takes(middle, k))
          high = middle;
        else
          low = middle + 1;
      }
      steps_.push_back(low);
    }
    beyond_ = true;
    mark_buckets();
  }

  int operator()(engine& rng) const { return at(rng()); }

  // The variate for output x.
  int at(std::uint32_t x) const {
    const int shared = buckets_[x];
    return shared >= 0 ? shared : searched(x);
  }
  const output_buckets& buckets() const { return buckets_; }
  // The variate for an output whose bucket does not decide it.
  int searched(std::uint32_t x) const {
    const auto steps = steps_.size();
    std::size_t k = 0;
    while (k < steps && x >= steps_[k]) ++k;
    if (beyond_ && k == steps) {
      replayed_output replay{x};
      return boost_(replay);
    }
    return static_cast<int>(k);
  }

 private:
  // Whether the inversion started from output x takes at least k steps: the
  // loop of the Boost class, operation for operation, stopped after k steps.
  bool takes(std::uint32_t x, int k) const {
    double u = static_cast<double>(x) * 0x1p-32;
    double p = exp_mean_;
    for (int i = 1; i <= k; ++i) {
      if (!(u > p)) return false;
      u = u - p;
      p = mean_ * p / i;
    }
    return true;
  }

  void mark_buckets() {
    const std::size_t steps = steps_.size();
    for (std::size_t k = 0; k <= steps; ++k) {
      if (k == steps && beyond_) break;
      const std::uint64_t end = k < steps ? steps_[k] : std::uint64_t{1} << 32;
      buckets_.mark(k == 0 ? 0 : steps_[k - 1], end, static_cast<int>(k));
    }
  }

  double mean_;
  double exp_mean_;
  boost::random::poisson_distribution<int, double> boost_;
  std::vector<std::uint32_t> steps_;  // steps_[k]: the smallest output giving k + 1 or more
  bool beyond_ = false;               // outputs past the last step are left to Boost
  output_buckets buckets_;
};

}  // namespace tarnwick
