// The infinite-allele model's expectations from the number of alleles, by
// Ewens' sampling formula, without random draws: what a deme at mutation-drift
// equilibrium with as many alleles would show.
#pragma once

namespace tarnwick {

// Ewens' (1972) estimate of theta from k alleles among n copies: the root of
// sum_{i=0}^{n-1} theta / (theta + i) = k. 0 for k = 1, infinite for k = n;
// NaN for n < 2 or k outside 1..n.
double ewens_theta(long long k, long long n);

// theta / (1 + theta) at that estimate: the expected unbiased gene diversity
// of the sample (the probability that two copies differ) under the infinite-
// allele model. 0 for k = 1, 1 for k = n, NaN where ewens_theta is.
double equilibrium_diversity(long long k, long long n);

}  // namespace tarnwick
