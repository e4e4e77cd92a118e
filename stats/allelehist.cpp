// Allele histograms and the statistics read from them.
#include "stats/allelehist.h"

#include <cmath>
#include <cstdint>
#include <ostream>

#include "core/nan.h"

namespace tarnwick {

namespace {

// Every statistic reads a count as a whole number of copies, truncated
// toward zero.
std::int32_t copies(const allele& a) { return static_cast<std::int32_t>(a.count); }

// n and the value total, both summed in integer arithmetic (the value total
// in 64 bits, as the allele states are).
struct totals {
  std::int32_t n = 0;
  std::int64_t value_sum = 0;
};

// Both totals weigh an entry by its truncated count, so an entry with a count below 1 adds nothing
// to either.
totals count_totals(const std::vector<allele>& entries) {
  totals t;
  for (const auto& a : entries) {
    const std::int32_t ni = copies(a);
    t.n += ni;
    t.value_sum += a.value * ni;
  }
  return t;
}

// No guard for n = 0: the division is then 0 / 0 and yields NaN. The spread statistics rule that
// out before calling; mean() relies on it.
double moment_mean(const totals& t) {
  return static_cast<double>(t.value_sum) / static_cast<double>(t.n);
}

// Σ nᵢ·(vᵢ − m)^power; the square by multiplication, higher powers with pow.
double central_sum(const std::vector<allele>& entries, double m, int power) {
  double s = 0.0;
  for (const auto& a : entries) {
    const double d = static_cast<double>(a.value) - m;
    const double term = power == 2 ? d * d : std::pow(d, static_cast<double>(power));
    s += static_cast<double>(copies(a)) * term;
  }
  return s;
}

}  // namespace

allele::allele(allele_state v, double c) : value(v), count(c) {}

void allele::add(double amount) { count += amount; }

std::ostream& operator<<(std::ostream& out, const allele& a) {
  return out << a.value << ": " << a.count << "x";
}

// Linear search, appending only when the value is absent, which keeps every value unique. An
// amount of 0 still creates an entry, and numalleles() counts it.
void allelehist::update(allele_state value, double amount) {
  for (auto& a : entries) {
    if (a.value == value) {
      a.add(amount);
      return;
    }
  }
  entries.emplace_back(value, amount);
}

double allelehist::numalleles() const {
  if (entries.empty()) return quiet_nan();
  return static_cast<double>(entries.size());
}

// One minus the share of pairs of copies that are identical. Counts 3 and 1 give 3 + 0 identical
// pairs out of 6, so 0.5.
double allelehist::heterozygosity() const {
  if (entries.empty()) return quiet_nan();
  // Pair counts in 64 bits: n(n − 1) leaves 32 bits from 46341 copies on.
  double identical_pairs = 0.0;
  std::int32_t n = 0;
  for (const auto& a : entries) {
    const std::int64_t ni = copies(a);
    identical_pairs += static_cast<double>(ni * (ni - 1) / 2);
    n += static_cast<std::int32_t>(ni);
  }
  if (n >= 2) {
    const std::int64_t pairs = static_cast<std::int64_t>(n) * (n - 1) / 2;
    return 1.0 - identical_pairs / static_cast<double>(pairs);
  }
  // A single copy forms no pair and is reported as 0, where variance() gives NaN.
  if (n == 1) return 0.0;
  return quiet_nan();
}

// Squared deviations over n - 1. One copy each of 10 and 12 has mean 11 and squares summing to 2,
// so the result is 2 / 1 = 2.
double allelehist::variance() const {
  if (entries.empty()) return quiet_nan();
  const totals t = count_totals(entries);
  if (t.n <= 1) return quiet_nan();
  const double s2 = central_sum(entries, moment_mean(t), 2);
  return s2 / static_cast<double>(t.n - 1);
}

// Moment skewness m3 / s^3 times the small-sample factor sqrt(n(n - 1)) / (n - 2), which needs at
// least three copies. For values 0, 0, 3: m = 1, m2 = 2, m3 = 2, and the result is about 1.73.
double allelehist::skewness() const {
  if (entries.empty()) return quiet_nan();
  const totals t = count_totals(entries);
  if (t.n <= 2) return quiet_nan();
  const double m = moment_mean(t);
  const double nd = static_cast<double>(t.n);
  const double m2 = central_sum(entries, m, 2) / nd;
  const double m3 = central_sum(entries, m, 3) / nd;
  const double s = std::sqrt(m2);
  if (!(s > 0.0)) return 0.0;  // every copy carries the same allele
  const std::int64_t n = t.n;
  return m3 * std::sqrt(static_cast<double>(n * (n - 1))) /
         (std::pow(s, 3.0) * static_cast<double>(n - 2));
}

// Unbiased estimate of the fourth central moment, not divided by the squared variance, so it grows
// with the fourth power of the allele scale. For values 0, 0, 0, 4: s2 = 12, s4 = 84, c4 = 11/6,
// c22 = 15/24, and the result is 154 - 90 = 64.
double allelehist::kurtosis() const {
  if (entries.empty()) return quiet_nan();
  const totals t = count_totals(entries);
  if (t.n <= 3) return quiet_nan();
  const double m = moment_mean(t);
  const double s2 = central_sum(entries, m, 2);
  const double s4 = central_sum(entries, m, 4);
  const double nd = static_cast<double>(t.n);
  // The three- and four-factor products in 64 bits: in 32 they overflow
  // from 217 copies on, an ordinary sample.
  const std::int64_t n = t.n;
  const std::int64_t three = (n - 1) * (n - 2) * (n - 3);
  const std::int64_t four = n * (n - 1) * (n - 2) * (n - 3);
  const double c4 = (nd * nd - 2.0 * nd + 3.0) / static_cast<double>(three);
  const double c22 = static_cast<double>(6 * n - 9) / static_cast<double>(four);
  return c4 * s4 - c22 * (s2 * s2);
}

// One copy is enough here. Entries whose counts all truncate to 0 also end in NaN, through
// moment_mean.
double allelehist::mean() const {
  if (entries.empty()) return zero_over_zero();
  return moment_mean(count_totals(entries));
}

int allelehist::sum() const {
  int total = 0;
  for (const auto& a : entries) total = static_cast<int>(total + a.count);
  return total;
}

// The divisor is the total of the truncated counts, the numerator the raw count. Do not read count
// statistics from the result: frequencies 0.75 and 0.25 both truncate to 0 copies.
allelehist allelehist::frequencies() const {
  allelehist result;
  const double n = static_cast<double>(count_totals(entries).n);
  for (const auto& a : entries) result.entries.emplace_back(a.value, a.count / n);
  return result;
}

// Swapping the operands changes the entry order but not the counts; floating-point sums over the
// entries may then differ in their last digits.
allelehist allelehist::operator+(const allelehist& other) const {
  allelehist result = other;  // other's values come first
  for (const auto& a : entries) result.update(a.value, a.count);
  return result;
}

// Keeps only values present in both, with their counts multiplied: {5: 2, 7: 1} times {5: 3, 9: 4}
// is {5: 6}.
allelehist allelehist::operator*(const allelehist& other) const {
  allelehist result;
  for (const auto& a : entries) {
    for (const auto& b : other.entries) {
      if (b.value == a.value) result.update(a.value, a.count * b.count);
    }
  }
  return result;
}

std::ostream& operator<<(std::ostream& out, const allelehist& h) {
  for (const auto& a : h.entries) out << a << ", ";
  return out << std::endl;
}

}  // namespace tarnwick
