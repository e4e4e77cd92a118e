// Study statistics of a pair of demes, summaries over the loci at which both
// have typed individuals, from unphased genotypes.
#pragma once

#include <vector>

#include "stats/diploid_sample.h"
#include "stats/locus_counts.h"

namespace tarnwick {

// Goldstein et al. (1995) for dmu2, Nei (1972) for DNei, Schlotterer (2002)
// for lnRV, Kauer et al. (2003) for lnRH.
struct pair_statistics {
  double FST;   // sum (H_T - H_S) / sum H_T over the loci, H as in pairwise_FST
  double dmu2;  // (delta mu)^2: mean squared difference of the mean allele sizes
  double DNei;  // standard distance -ln(J_XY / sqrt(J_X J_Y)), J summed over loci
  double DAS;   // shared-allele distance: 1 - mean share of alleles two individuals share
  double lnRV;  // ln(mean V_i / mean V_j), V the allele-size variance
  double lnRH;  // ln of ((1 / (1 - H_i))^2 - 1) / ((1 / (1 - H_j))^2 - 1), H mean gene diversity
};

// counts_i[l], counts_j[l]: the two demes at locus l; individuals_i[l][s], as
// counted, for the shared-allele distance.
pair_statistics between_demes(const std::vector<locus_counts>& counts_i,
                              const std::vector<locus_counts>& counts_j,
                              const std::vector<std::vector<diploid_genotype>>& individuals_i,
                              const std::vector<std::vector<diploid_genotype>>& individuals_j);

// Alleles two genotypes share, 0, 1 or 2: the sum over states of the smaller count.
int shared_alleles(const diploid_genotype& x, const diploid_genotype& y);

}  // namespace tarnwick
