/*
 * Reduces the genotypes of a deme at a locus to sorted allele counts and derives frequencies,
 * diversity and size moments from them. count_locus establishes what the methods rely on: states
 * strictly increasing, counts positive and summing to copies(). Code that fills a locus_counts by
 * other means must keep the same rules.
 */
#include "stats/locus_counts.h"

#include <algorithm>

#include "core/nan.h"

namespace tarnwick {

// Takes a position in alleles, not a state; i must be below alleles.size().
double locus_counts::frequency(std::size_t i) const {
  return static_cast<double>(alleles[i].second) / static_cast<double>(copies());
}

long long locus_counts::count_of(allele_state state) const {
  // The binary search needs the increasing order of alleles.
  const auto it = std::lower_bound(alleles.begin(), alleles.end(), state,
                                   [](const auto& a, allele_state s) { return a.first < s; });
  return it != alleles.end() && it->first == state ? it->second : 0;
}

// Sums the ordered pairs of copies that are identical. With counts 3 and 1, n is 4 and the sum is
// 3 * 2 + 1 * 0 = 6, giving 1 - 6 / 12 = 0.5.
double locus_counts::gene_diversity() const {
  const long long n = copies();
  if (n < 2) return quiet_nan();
  double identical = 0;
  for (const auto& a : alleles) identical += static_cast<double>(a.second * (a.second - 1));
  return 1.0 - identical / (static_cast<double>(n) * static_cast<double>(n - 1));
}

double locus_counts::mean_size() const {
  if (individuals == 0) return quiet_nan();
  double sum = 0;
  for (const auto& a : alleles) sum += static_cast<double>(a.first) * static_cast<double>(a.second);
  return sum / static_cast<double>(copies());
}

// Weights each squared deviation by the number of copies. Two copies of state 10 and two of 12
// have mean 11 and a sum of 4, so the variance is 4 / 3.
double locus_counts::size_variance() const {
  const long long n = copies();
  if (n < 2) return quiet_nan();
  const double m = mean_size();
  double s2 = 0;
  for (const auto& a : alleles) {
    const double d = static_cast<double>(a.first) - m;
    s2 += d * d * static_cast<double>(a.second);
  }
  return s2 / static_cast<double>(n - 1);
}

locus_counts count_locus(const std::vector<diploid_genotype>& individuals) {
  locus_counts c;
  std::vector<allele_state> states;
  states.reserve(2 * individuals.size());
  for (const diploid_genotype& g : individuals) {
    if (!g.typed) continue;
    ++c.individuals;
    if (g.a != g.b) ++c.heterozygotes;
    states.push_back(g.a);
    states.push_back(g.b);
  }
  // Sorting brings equal states together, so comparing with the last entry is enough to count
  // runs, and alleles comes out in increasing order.
  std::sort(states.begin(), states.end());
  for (allele_state s : states) {
    if (c.alleles.empty() || c.alleles.back().first != s)
      c.alleles.emplace_back(s, 1);
    else
      ++c.alleles.back().second;
  }
  return c;
}

std::vector<std::vector<locus_counts>> count_sample(const diploid_sample& sample) {
  std::vector<std::vector<locus_counts>> counts(sample.size());
  for (std::size_t d = 0; d < sample.size(); ++d)
    for (const auto& locus : sample[d]) counts[d].push_back(count_locus(locus));
  return counts;
}

}  // namespace tarnwick
