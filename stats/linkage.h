// Linkage disequilibrium between loci within a deme from unphased genotypes,
// as from real data: the allele dosages (0, 1, 2 copies) of the individuals
// typed at both loci are correlated, which estimates the gametic correlation
// under Hardy-Weinberg proportions (Rogers & Huff 2009), and the squared
// correlations of the allele pairs are averaged with weights p_a q_b
// (multi-allelic r^2, Zhao et al. 2005).
#pragma once

#include <vector>

#include "stats/diploid_sample.h"

namespace tarnwick {

// r^2 of two loci of one deme ([individual] each, the same individuals):
// sum w_ab r_ab^2 / sum w_ab over the allele pairs whose dosages vary in both
// (w_ab = p_a q_b, frequencies among the individuals typed at both loci).
// NaN with fewer than two such individuals or no varying pair.
double unphased_r2(const std::vector<diploid_genotype>& x, const std::vector<diploid_genotype>& y);

struct linkage_means {
  double all;       // mean r^2 over every pair of loci at which it is defined
  double adjacent;  // over the pairs of neighbouring loci on one chromosome
};

// loci[l]: the deme's individuals at locus l; chromosome[l]: its chromosome.
linkage_means linkage(const std::vector<std::vector<diploid_genotype>>& loci,
                      const std::vector<int>& chromosome);

}  // namespace tarnwick
