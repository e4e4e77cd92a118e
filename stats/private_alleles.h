// Private allelic richness by rarefaction (Kalinowski 2004): the expected
// number of alleles found in a sample of g copies of one deme and in no
// sample of g copies of any other deme, g the smallest number of typed copies
// among the demes compared at the locus.
#pragma once

#include <vector>

#include "stats/locus_counts.h"

namespace tarnwick {

// counts[d]: deme d at one locus. Demes with no typed individual take no
// part (their value is NaN); with fewer than two demes typed every value is NaN.
// pi_j = sum over alleles i of (1 - Q_ij) prod_{j' != j} Q_ij', where
// Q_ij = C(N_j - N_ij, g) / C(N_j, g) is the chance that g copies drawn from
// deme j's N_j miss allele i.
std::vector<double> private_alleles(const std::vector<const locus_counts*>& counts);

// Per deme, the mean over the loci of the values above; counts[d][l].
std::vector<double> mean_private_alleles(const std::vector<std::vector<locus_counts>>& counts);

}  // namespace tarnwick
