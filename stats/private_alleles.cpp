/*
 * Computes the rarefied number of private alleles for each deme at a locus, and its mean over loci
 * for each deme. The sample size g is fixed first, then the miss probabilities of all alleles in
 * the typed demes are tabulated, and these are multiplied across demes.
 */
#include "stats/private_alleles.h"

#include <algorithm>
#include <limits>

#include "core/nan.h"
#include "stats/defined_mean.h"

namespace tarnwick {
namespace {

// C(N - k, g) / C(N, g) as a product, which stays within doubles for any N.
double miss_probability(long long N, long long k, long long g) {
  // With fewer than g copies of other alleles, a draw of g cannot miss this one. Otherwise, for N
  // = 4, k = 1 and g = 2 the product is 3/4 * 2/3 = 0.5.
  if (N - k < g) return 0.0;
  double q = 1.0;
  for (long long t = 0; t < g; ++t)
    q *= static_cast<double>(N - k - t) / static_cast<double>(N - t);
  return q;
}

}  // namespace

std::vector<double> private_alleles(const std::vector<const locus_counts*>& counts) {
  const std::size_t D = counts.size();
  std::vector<double> result(D, quiet_nan());
  long long g = std::numeric_limits<long long>::max();
  int compared = 0;
  for (const locus_counts* c : counts)
    if (c->individuals > 0) {
      ++compared;
      // The smallest typed deme sets g, so g never exceeds N in a compared deme and the divisors
      // in miss_probability stay positive.
      if (c->copies() < g) g = c->copies();
    }
  if (compared < 2) return result;
  // Every allele of any deme, once, with its miss probability in each compared deme.
  std::vector<allele_state> states;
  for (const locus_counts* c : counts)
    for (const auto& a : c->alleles) states.push_back(a.first);
  std::sort(states.begin(), states.end());
  states.erase(std::unique(states.begin(), states.end()), states.end());
  std::vector<std::vector<double>> Q(D);
  for (std::size_t d = 0; d < D; ++d) {
    // Q[d] stays empty for an untyped deme, so the loops below must skip the same demes before
    // indexing it.
    if (counts[d]->individuals == 0) continue;
    for (allele_state s : states)
      Q[d].push_back(miss_probability(counts[d]->copies(), counts[d]->count_of(s), g));
  }
  for (std::size_t j = 0; j < D; ++j) {
    if (counts[j]->individuals == 0) continue;
    double pi = 0;
    for (std::size_t i = 0; i < states.size(); ++i) {
      // The chance that deme j's draw contains the allele, then multiplied by the chance that the
      // draw of each other typed deme misses it.
      double term = 1.0 - Q[j][i];
      for (std::size_t k = 0; k < D; ++k)
        if (k != j && counts[k]->individuals > 0) term *= Q[k][i];
      pi += term;
    }
    result[j] = pi;
  }
  return result;
}

std::vector<double> mean_private_alleles(const std::vector<std::vector<locus_counts>>& counts) {
  const std::size_t D = counts.size();
  // Deme 0 sets the number of loci; the other demes must have at least as many.
  const std::size_t L = D == 0 ? 0 : counts[0].size();
  std::vector<defined_mean> means(D);
  for (std::size_t l = 0; l < L; ++l) {
    std::vector<const locus_counts*> at(D);
    for (std::size_t d = 0; d < D; ++d) at[d] = &counts[d][l];
    const std::vector<double> pi = private_alleles(at);
    for (std::size_t d = 0; d < D; ++d) means[d].add(pi[d]);
  }
  std::vector<double> result;
  for (const defined_mean& m : means) result.push_back(m.value());
  return result;
}

}  // namespace tarnwick
