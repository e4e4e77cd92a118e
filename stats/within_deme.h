// Study statistics of one deme: each a mean over the loci at which it is
// defined (NaN when it is defined at none), from unphased genotypes.
#pragma once

#include <vector>

#include "stats/locus_counts.h"

namespace tarnwick {

struct deme_statistics {
  double Ho;       // observed heterozygosity: heterozygotes / typed individuals
  double He;       // unbiased gene diversity (Nei 1978)
  double FIS;      // 1 - sum Ho / sum Hs over the loci, Hs as in Nei (1987)
  double nA;       // number of alleles
  double Var;      // allele-size variance
  double Mratio;   // alleles / (range + 1) (Garza & Williamson 2001)
  double Range;    // largest minus smallest allele state
  double Hexcess;  // He minus its expectation from nA under the infinite-allele model
};

deme_statistics within_deme(const std::vector<locus_counts>& loci);

// Nei's (1987) within-population gene diversity of n individuals with the
// observed heterozygosity Ho: n / (n - 1) (1 - sum p^2 - Ho / 2n); NaN below 2 individuals.
double nei_within_diversity(const locus_counts& c);

}  // namespace tarnwick
