// The counts one deme's typed genotypes give at one locus: allele states with
// their numbers of copies (in increasing state), typed individuals and
// heterozygotes. Every study statistic starts from these.
#pragma once

#include <utility>
#include <vector>

#include "stats/diploid_sample.h"

namespace tarnwick {

struct locus_counts {
  std::vector<std::pair<allele_state, long long>> alleles;  // increasing state
  long long individuals = 0;                                // typed
  long long heterozygotes = 0;

  long long copies() const { return 2 * individuals; }
  double frequency(std::size_t i) const;
  // Number of copies of the state (0 when absent).
  long long count_of(allele_state state) const;
  // Unbiased gene diversity 1 - sum n_i (n_i - 1) / (n (n - 1)) over the n
  // copies (Nei 1978); NaN below 2 copies.
  double gene_diversity() const;
  double mean_size() const;      // NaN without copies
  double size_variance() const;  // sample variance of the copies' states; NaN below 2
};

locus_counts count_locus(const std::vector<diploid_genotype>& individuals);

// [deme][locus]
std::vector<std::vector<locus_counts>> count_sample(const diploid_sample& sample);

}  // namespace tarnwick
